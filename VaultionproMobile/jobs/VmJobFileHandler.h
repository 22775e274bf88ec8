// A handler that reports each file to the running file job (its progress
// display, and the test hook that can hold the worker) before handing it on.
#pragma once

#include "VaultionproMobile/files/IFileHandler.h"

class CVmFileJob;

class CVmJobFileHandler : public IFileHandler {
public:
    CVmJobFileHandler(CVmFileJob& job, IFileHandler& inner) : m_job(job), m_inner(inner) {}

    bool HandleFile(const std::string& path) override;

private:
    CVmFileJob& m_job;
    IFileHandler& m_inner;
};
