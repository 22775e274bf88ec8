/*
 * Tells the running file job of each file, then returns what the inner handler answers for it.
 */
#include "VaultionproMobile/jobs/VmJobFileHandler.h"

#include "VaultionproMobile/jobs/VmFileJob.h"

bool CVmJobFileHandler::HandleFile(const std::string& path)
{
    m_job.BeginFile(path);
    return m_inner.HandleFile(path);
}
