/*
 * Wraps an inner file handler so that the job learns which file begins before the inner handler
 * works on it.
 */
#include "VaultionproMobile/VmJobFileHandler.h"

#include "VaultionproMobile/VmFileJob.h"

bool CVmJobFileHandler::HandleFile(const std::string& path)
{
    m_job.BeginFile(path);
    return m_inner.HandleFile(path);
}
