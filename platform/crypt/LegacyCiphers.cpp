/*
 * Builds, on first use, a private OpenSSL library context that loads the legacy and default
 * providers, taking modules from the program's bundled folder when it exists, and fetches RC4 from
 * it. The context lives in a function-local static, so the cipher stays valid until static
 * destruction.
 */
#include "platform/crypt/LegacyCiphers.h"

#include "platform/ProgramFile.h"

#include <openssl/provider.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace vmplat::crypt {
namespace {

// A program laid out as a self-contained folder carries the provider modules
// of its own libcrypto here; a module of the system's OpenSSL may belong to
// another version of the library.
constexpr char kBundledModulesFolder[] = "/lib/ossl-modules";

std::string BundledModulesFolder()
{
    const std::string program = GetProgramFolder();
    // No program folder, or no such directory, gives an empty string, and the default module
    // search path stays in force.
    if (program.empty()) return std::string();
    const std::string folder = program + kBundledModulesFolder;
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? folder : std::string();
}

class LegacyContext {
public:
    LegacyContext()
    {
        m_context = OSSL_LIB_CTX_new();
        if (m_context == nullptr) return;
        const std::string modules = BundledModulesFolder();
        // If the bundled path cannot be set, no provider is loaded, so RC4 stays null rather than
        // coming from elsewhere.
        if (!modules.empty() && OSSL_PROVIDER_set_default_search_path(m_context, modules.c_str()) != 1) return;
        m_legacy = OSSL_PROVIDER_load(m_context, "legacy");
        m_default = OSSL_PROVIDER_load(m_context, "default");
        if (m_legacy != nullptr && m_default != nullptr) m_rc4 = EVP_CIPHER_fetch(m_context, "RC4", nullptr);
    }
    ~LegacyContext()
    {
        // The cipher is freed before the providers it came from are unloaded, and the context
        // last.
        EVP_CIPHER_free(m_rc4);
        if (m_default != nullptr) OSSL_PROVIDER_unload(m_default);
        if (m_legacy != nullptr) OSSL_PROVIDER_unload(m_legacy);
        OSSL_LIB_CTX_free(m_context);
    }
    LegacyContext(const LegacyContext&) = delete;
    LegacyContext& operator=(const LegacyContext&) = delete;

    const EVP_CIPHER* Rc4() const { return m_rc4; }

private:
    OSSL_LIB_CTX* m_context = nullptr;
    OSSL_PROVIDER* m_legacy = nullptr;
    OSSL_PROVIDER* m_default = nullptr;
    EVP_CIPHER* m_rc4 = nullptr;
};

}  // namespace

const EVP_CIPHER* LegacyRc4Cipher()
{
    static const LegacyContext context;
    return context.Rc4();
}

}  // namespace vmplat::crypt
