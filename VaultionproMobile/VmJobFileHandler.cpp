#include "VaultionproMobile/VmJobFileHandler.h"

#include "VaultionproMobile/VmFileJob.h"
#include "platform/TextConv.h"

bool CVmJobFileHandler::HandleFile(const std::wstring& path)
{
    m_job.BeginFile(vmplat::WideToUtf8(path));
    return m_inner.HandleFile(path);
}
