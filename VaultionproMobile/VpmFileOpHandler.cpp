#include "VaultionproMobile/VpmFileOpHandler.h"

#include "VaultionproMobile/VaultionproMobileAppState.h"
#include "VaultionproMobile/VmFileJob.h"
#include "encryption/PvMobileVaultionManager.h"
#include "platform/TextConv.h"

CVpmFileOpHandler::CVpmFileOpHandler(bool encrypt) : m_encrypt(encrypt) {}

bool CVpmFileOpHandler::HandleFile(const std::wstring& path)
{
    CVaultionproMobileAppState* app = CVaultionproMobileAppState::Get();
    CPvMobileVaultionManager* manager = CVaultionproMobileAppState::GetManager();
    if (manager == nullptr) return true;
    const HRESULT hr =
        m_encrypt ? manager->EncryptFile(path, app->GetCurrentVaultionType()) : manager->DecryptFile(path);
    // The walk goes on; the failure is named when the job ends.
    if (FAILED(hr)) CVmFileJob::NoteFailure(vmplat::WideToUtf8(path), hr);
    return true;
}
