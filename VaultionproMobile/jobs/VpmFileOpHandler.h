// The handler that encrypts (for the encryption types it was given) or
// decrypts every file it is given, in place, through the manager it was
// given. A failure is the engine's to log and never stops the walk: the rows
// show each file's real state.
#pragma once

#include "VaultionproMobile/files/IFileHandler.h"
#include "encryption/base/VaultionType.h"

class CPvMobileVaultionManager;

class CVpmFileOpHandler : public IFileHandler {
public:
    // `types` is used only when encrypting.
    CVpmFileOpHandler(CPvMobileVaultionManager* manager, bool encrypt, VaultionType types);

    bool HandleFile(const std::string& path) override;

private:
    CPvMobileVaultionManager* m_manager;
    bool m_encrypt;
    VaultionType m_types;
};
