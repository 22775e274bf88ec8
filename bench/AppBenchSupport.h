// What the application benchmarks share: the application's state with the
// real local manager logged in with the password of the encrypted fixture
// (tests/data/encrypted), made once per program, and the fixture's bytes.
#pragma once

#include "VaultionproMobile/session/VaultionproMobileAppState.h"
#include "encryption/manager/PvMobileAutoVaultionManager.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vmbench {

// The application's state with the logged-in local manager.
class BenchAppState : public CVaultionproMobileAppState {
public:
    BenchAppState()
    {
        m_manager = std::make_unique<CPvMobileAutoVaultionManager>();
        if (FAILED(m_manager->Initialize()) || FAILED(m_manager->SetPassword("Fixture p\xE4ssword 1", 2048)))
            std::abort();
    }
    ~BenchAppState() override { m_manager->Uninitialize(); }
    HRESULT EnsureMainEncryptionType(bool) override { return S_OK; }
    HRESULT PasswordLogin(std::string_view) override { return E_NOTIMPL; }
};

// Logged in at the first call: the key derivation is slow.
inline BenchAppState& App()
{
    static BenchAppState app;
    return app;
}

// The file's bytes; empty when it cannot be read.
inline std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vmbench
