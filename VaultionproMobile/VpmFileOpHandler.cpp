/*
 * Encrypts, with the types given, or decrypts each file through the manager given at construction;
 * the manager's result is not checked.
 */
#include "VaultionproMobile/VpmFileOpHandler.h"

#include "encryption/PvMobileVaultionManager.h"

CVpmFileOpHandler::CVpmFileOpHandler(CPvMobileVaultionManager* manager, bool encrypt, VaultionType types)
    : m_manager(manager), m_encrypt(encrypt), m_types(types)
{}

bool CVpmFileOpHandler::HandleFile(const std::wstring& path)
{
    // Without a manager nothing is done, but true still lets the walk go on.
    if (m_manager == nullptr) return true;
    if (m_encrypt) {
        m_manager->EncryptFile(path, m_types);
    } else {
        m_manager->DecryptFile(path);
    }
    return true;
}
