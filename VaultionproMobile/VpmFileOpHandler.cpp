#include "VaultionproMobile/VpmFileOpHandler.h"

#include "VaultionproMobile/VaultionproMobileAppState.h"
#include "encryption/PvMobileVaultionManager.h"

CVpmFileOpHandler::CVpmFileOpHandler(bool encrypt) : m_encrypt(encrypt) {}

bool CVpmFileOpHandler::HandleFile(const std::wstring& path)
{
    CVaultionproMobileAppState* app = CVaultionproMobileAppState::Get();
    CPvMobileVaultionManager* manager = CVaultionproMobileAppState::GetManager();
    if (manager == nullptr) return true;
    if (m_encrypt) {
        manager->EncryptFile(path, app->GetCurrentVaultionType());
    } else {
        manager->DecryptFile(path);
    }
    return true;
}
