// One smart card as the provider uses it: a token of a PKCS#11 module with a
// read-only session of its own. A token counts as a card when it holds keys:
// private-key objects in view, or certificates behind a required login (a
// card shows its private keys only after the PIN). Tokens without either,
// such as the list of the system's certificate authorities that p11-kit
// offers, are skipped without a login.
//
// The PIN is asked once per token object, through the registered prompt, the
// first time a private key is looked for, with what the card says at that
// moment (its label, a low count of tries, the final try, a PIN pad); a card
// whose PIN is locked is not asked for at all. A failed login is remembered
// and answers every later look-up with the same error, so one wrong PIN
// costs the card one try, not one per certificate; a look-up whose prompt
// could not ask (on a worker thread) costs no try and is not remembered. A
// reader's PIN pad logs in wherever the card is first used.
#pragma once

#include "platform/GoStdMutex.h"
#include "platform/WinTypes.h"
#include "platform/crypt/Pkcs11Module.h"
#include "platform/crypt/SecureBytes.h"

#include <memory>
#include <string>
#include <vector>

namespace vmplat::crypt {

struct TokenCertificate {
    std::vector<BYTE> der;  // the X.509 certificate
    std::vector<BYTE> id;   // CKA_ID, which its private key shares
};

class SmartCardToken {
public:
    // The first card among the module's tokens, in slot order;
    // SCARD_E_NO_SMARTCARD when there is none. `silent`: never ask for the
    // PIN (NTE_SILENT_CONTEXT when a login is needed).
    static DWORD Open(bool silent, std::shared_ptr<SmartCardToken>& out);

    SmartCardToken(const SmartCardToken&) = delete;
    SmartCardToken& operator=(const SmartCardToken&) = delete;
    ~SmartCardToken();

    // The token's X.509 certificates in the order the token gives them.
    DWORD ListCertificates(std::vector<TokenCertificate>& out);
    // The RSA private key with that CKA_ID, logging in first when the token
    // asks for it. NTE_NO_KEY when the token has no such key.
    DWORD FindPrivateKey(const std::vector<BYTE>& id, CK_OBJECT_HANDLE& key);
    // RSA PKCS#1 v1.5 decryption with the key on the card; `in` big-endian.
    DWORD Decrypt(CK_OBJECT_HANDLE key, const BYTE* in, DWORD size, SecureBytes& out);

private:
    SmartCardToken(std::shared_ptr<Pkcs11Module> module, CK_SLOT_ID slot, CK_SESSION_HANDLE session,
                   const CK_TOKEN_INFO& info, bool silent);
    CK_FUNCTION_LIST& F() const { return m_module->Functions(); }
    DWORD LoginLocked() REQUIRES(m_mutex);
    DWORD FindObjectsLocked(CK_ATTRIBUTE* pattern, CK_ULONG count, std::vector<CK_OBJECT_HANDLE>& found)
        REQUIRES(m_mutex);

    std::shared_ptr<Pkcs11Module> m_module;
    CK_SLOT_ID m_slot;
    CK_SESSION_HANDLE m_session;
    std::string m_label;
    // As the token was found; the PIN's state is read again at the login.
    CK_FLAGS m_flags;
    bool m_silent;
    // A session serves one call at a time.
    CGoStdMutex m_mutex;
    bool m_loggedIn GUARDED_BY(m_mutex) = false;
    DWORD m_loginError GUARDED_BY(m_mutex) = 0;
};

}  // namespace vmplat::crypt
