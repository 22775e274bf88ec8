// The handler that encrypts (with the application's current encryption type)
// or decrypts every file it is given, in place. A failure is the engine's to
// log and never stops the walk: the rows show each file's real state.
#pragma once

#include "VaultionproMobile/IFileHandler.h"

class CVpmFileOpHandler : public IFileHandler {
public:
    explicit CVpmFileOpHandler(bool encrypt);

    bool HandleFile(const std::wstring& path) override;

private:
    bool m_encrypt;
};
