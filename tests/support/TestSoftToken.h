// A software smart card for one test: SoftHSM tokens in a folder of the
// test's own (SOFTHSM2_CONF names their configuration), named to the
// smart-card provider through VM_PKCS11_MODULE, so that the machine's own
// PKCS#11 configuration plays no part; and the PIN prompt, answering with a
// PIN the test chooses and counting how often it was asked and with what.
// Certificates and keys are made with OpenSSL and put on the token through
// PKCS#11 itself. The PIN states SoftHSM never reaches (the final try, a
// locked PIN, a reader's PIN pad) come from a module in front of it
// (TestTokenFlagsModule.cpp).
#pragma once

#include "platform/crypt/Pkcs11Module.h"
#include "platform/crypt/SmartCardPinPrompt.h"
#include "platform/crypt/WinCrypt.h"
#include "tests/support/SoftTokenObjects.h"
#include "tests/support/TestScopedEnv.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <openssl/sha.h>

#if !defined(VM_SOFTHSM_MODULE) || !defined(VM_TEST_TOKEN_FLAGS_MODULE)
#error "the test program needs VM_SOFTHSM_MODULE and VM_TEST_TOKEN_FLAGS_MODULE (vm_uses_soft_tokens)"
#endif

namespace vmtest {

class TestSoftToken {
public:
    static constexpr const char* kUserPin = "2468-card";
    static constexpr const char* kSoPin = "13579-so";

    TestSoftToken()
    {
        const std::string config = m_folder / "softhsm2.conf";
        std::filesystem::create_directory(m_folder / "tokens");
        std::ofstream(config) << "directories.tokendir = " << (m_folder / "tokens") << "\n"
                              << "objectstore.backend = file\nlog.level = ERROR\nslots.removable = false\n";
        m_config = std::make_unique<ScopedEnv>("SOFTHSM2_CONF", config.c_str());
        vmplat::crypt::SetSmartCardPinPrompt(
            [this](const vmplat::crypt::SmartCardPinRequest& request, vmplat::crypt::SecureBytes& pin) -> DWORD {
                ++m_pinRequests;
                m_lastRequest = request;
                if (m_nobodyToAsk) return SCARD_W_CARD_NOT_AUTHENTICATED;
                if (m_answer.empty()) return SCARD_W_CANCELLED_BY_USER;
                if (!request.pinPad) pin.assign(m_answer.begin(), m_answer.end());
                return 0;
            });
    }
    ~TestSoftToken()
    {
        CloseSession();
        vmplat::crypt::SetSmartCardPinPrompt(nullptr);
    }
    TestSoftToken(const TestSoftToken&) = delete;
    TestSoftToken& operator=(const TestSoftToken&) = delete;

    // What the prompt answers; empty: the user cancels (a PIN pad's notice
    // is confirmed with any other answer).
    void AnswerPin(std::string pin)
    {
        m_answer = std::move(pin);
        m_nobodyToAsk = false;
    }
    // The prompt answers as one that cannot ask here (a thread without an
    // interface), until the next AnswerPin.
    void AnswerNobodyToAsk() { m_nobodyToAsk = true; }
    int PinRequests() const { return m_pinRequests; }
    // What the card said when the prompt was last asked.
    const vmplat::crypt::SmartCardPinRequest& LastRequest() const { return m_lastRequest; }

    // From now on the provider reaches the tokens through the module that
    // adds `flags` to their token flags; with a PIN pad, `padPin` is what
    // the user types there (null: the user cancels on the pad).
    void AddTokenFlags(CK_FLAGS flags, const char* padPin = nullptr)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(flags));
        Replace(m_addedFlags, "VM_TEST_TOKEN_FLAGS", text);
        Replace(m_padPin, "VM_TEST_PAD_PIN", padPin);
        Replace(m_moduleSetting, "VM_PKCS11_MODULE", VM_TEST_TOKEN_FLAGS_MODULE);
    }

    // A new token with that label, which the calls below fill. The module is
    // loaded afresh, so that SoftHSM offers a free slot for it.
    void InitToken(const std::string& label)
    {
        CloseSession();
        m_module.reset();
        ASSERT_EQ(vmplat::crypt::Pkcs11Module::Load(m_module), 0u);
        ASSERT_EQ(InitSoftToken(m_module->Functions(), label, kSoPin, kUserPin, m_session), CKR_OK);
        m_open = true;
    }

    // Ends the filling: the token is logged out, so the provider has to ask
    // for the PIN.
    void CloseSession()
    {
        if (!m_open) return;
        m_module->Functions().C_Logout(m_session);
        m_module->Functions().C_CloseSession(m_session);
        m_open = false;
    }

    void AddCertificate(const std::vector<BYTE>& der, const std::vector<BYTE>& id)
    {
        ASSERT_TRUE(m_open);
        ASSERT_EQ(PutCertificate(m_module->Functions(), m_session, der, id), CKR_OK);
    }

    // The private half of an RSA key, private and not extractable, as a
    // card keeps it.
    void AddRsaPrivateKey(EVP_PKEY* key, const std::vector<BYTE>& id)
    {
        ASSERT_TRUE(m_open);
        ASSERT_EQ(PutRsaPrivateKey(m_module->Functions(), m_session, key, id), CKR_OK);
    }

    static TestEvpKey NewRsaKey(unsigned bits) { return vmtest::NewRsaKey(bits); }
    static TestEvpKey NewEcKey() { return vmtest::NewEcKey(); }
    static std::vector<BYTE> SelfSigned(EVP_PKEY* key, const char* commonName)
    {
        return SelfSignedCertificate(key, commonName);
    }

    static std::vector<BYTE> Sha1(const std::vector<BYTE>& bytes)
    {
        std::vector<BYTE> hash(SHA_DIGEST_LENGTH);
        SHA1(bytes.data(), bytes.size(), hash.data());
        return hash;
    }

private:
    // The previous setting comes back first, so the last one restores what
    // was there before the test.
    static void Replace(std::unique_ptr<ScopedEnv>& setting, const char* name, const char* value)
    {
        setting.reset();
        setting = std::make_unique<ScopedEnv>(name, value);
    }

    TestScratchFolder m_folder{"soft-token"};
    std::unique_ptr<ScopedEnv> m_config;
    std::unique_ptr<ScopedEnv> m_moduleSetting = std::make_unique<ScopedEnv>("VM_PKCS11_MODULE", VM_SOFTHSM_MODULE);
    std::unique_ptr<ScopedEnv> m_addedFlags;
    std::unique_ptr<ScopedEnv> m_padPin;
    std::shared_ptr<vmplat::crypt::Pkcs11Module> m_module;
    CK_SESSION_HANDLE m_session = 0;
    bool m_open = false;
    std::string m_answer = kUserPin;
    bool m_nobodyToAsk = false;
    std::atomic<int> m_pinRequests{0};
    vmplat::crypt::SmartCardPinRequest m_lastRequest;
};

}  // namespace vmtest
