/*
 * Finds the first PKCS#11 token that looks like a card and wraps it in one read-only session,
 * through which the public methods list certificates, look up RSA private keys and decrypt. Open
 * walks the slots, keeps the first token that shows private keys or login-guarded certificates,
 * and hands that session to the new object; the destructor logs out only if this object's own
 * login succeeded, then closes the session. Every public method takes m_mutex before it touches
 * the session, and the Locked helpers expect it held. FindPrivateKey logs in first through
 * LoginLocked, which stores a failed login in m_loginError so later look-ups return that error
 * without spending another try.
 */
#include "platform/crypt/SmartCardToken.h"

#include "platform/crypt/SmartCardPinPrompt.h"
#include "platform/crypt/WinCrypt.h"

#include <algorithm>
#include <string_view>

namespace vmplat::crypt {
namespace {

// The label is blank-padded to its fixed width.
std::string LabelOf(const CK_TOKEN_INFO& info)
{
    // The label field has a fixed width and no terminating null, so the view spans the whole
    // field.
    std::string_view label(reinterpret_cast<const char*>(info.label), sizeof info.label);
    // find_last_not_of returns npos on an all-blank label, and npos + 1 wraps to 0, giving an
    // empty label; "AB" followed by blanks keeps the first 2 bytes.
    label = label.substr(0, label.find_last_not_of(' ') + 1);
    return std::string(label);
}

// Whether the session shows any object of that class.
bool HasObjectOfClass(CK_FUNCTION_LIST& f, CK_SESSION_HANDLE session, CK_OBJECT_CLASS objectClass)
{
    // Asks for at most one handle, which is enough to answer yes or no.
    CK_ATTRIBUTE pattern[] = {{CKA_CLASS, &objectClass, sizeof objectClass}};
    if (f.C_FindObjectsInit(session, pattern, 1) != CKR_OK) return false;
    CK_OBJECT_HANDLE object = 0;
    CK_ULONG count = 0;
    const bool found = f.C_FindObjects(session, &object, 1, &count) == CKR_OK && count > 0;
    // Ends the search even when C_FindObjects failed, so the session can start another search.
    f.C_FindObjectsFinal(session);
    return found;
}

bool IsCard(CK_FUNCTION_LIST& f, CK_SESSION_HANDLE session, const CK_TOKEN_INFO& info)
{
    // Private keys visible before any login prove a card. Otherwise both a required login and a
    // certificate are needed, so a token of certificates with no login is skipped.
    if (HasObjectOfClass(f, session, CKO_PRIVATE_KEY)) return true;
    return (info.flags & CKF_LOGIN_REQUIRED) != 0 && HasObjectOfClass(f, session, CKO_CERTIFICATE);
}

// Reads one attribute of any length; false when the object lacks it.
bool ReadAttribute(CK_FUNCTION_LIST& f, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type,
                   std::vector<BYTE>& value)
{
    // The first call, with a null buffer, only asks for the length. CK_UNAVAILABLE_INFORMATION
    // means the attribute is missing or cannot be read, and the method reports false.
    CK_ATTRIBUTE attribute = {type, nullptr, 0};
    if (f.C_GetAttributeValue(session, object, &attribute, 1) != CKR_OK ||
        attribute.ulValueLen == CK_UNAVAILABLE_INFORMATION)
        return false;
    value.resize(attribute.ulValueLen);
    attribute.pValue = value.data();
    // The second call fills the sized buffer. A zero-length attribute yields an empty vector and
    // true.
    return f.C_GetAttributeValue(session, object, &attribute, 1) == CKR_OK;
}

}  // namespace

// Takes over the session that Open opened. The token's flags are a snapshot from that moment.
SmartCardToken::SmartCardToken(std::shared_ptr<Pkcs11Module> module, CK_SLOT_ID slot, CK_SESSION_HANDLE session,
                               const CK_TOKEN_INFO& info, bool silent)
    : m_module(std::move(module)),
      m_slot(slot),
      m_session(session),
      m_label(LabelOf(info)),
      m_flags(info.flags),
      m_silent(silent)
{}

SmartCardToken::~SmartCardToken()
{
    // m_loggedIn stays false when the module answered CKR_USER_ALREADY_LOGGED_IN, so a login made
    // elsewhere is not undone here.
    if (m_loggedIn) F().C_Logout(m_session);
    F().C_CloseSession(m_session);
}

DWORD SmartCardToken::Open(bool silent, std::shared_ptr<SmartCardToken>& out)
{
    std::shared_ptr<Pkcs11Module> module;
    if (const DWORD error = Pkcs11Module::Load(module)) return error;
    CK_FUNCTION_LIST& f = module->Functions();
    CK_ULONG count = 0;
    // CK_TRUE lists only slots with a token present. The first call only counts them.
    if (f.C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK) return SCARD_E_NO_SMARTCARD;
    std::vector<CK_SLOT_ID> slots(count);
    // No slots means no card. The second call may report fewer slots than the first, hence the
    // resize below.
    if (count == 0 || f.C_GetSlotList(CK_TRUE, slots.data(), &count) != CKR_OK) return SCARD_E_NO_SMARTCARD;
    slots.resize(count);
    for (const CK_SLOT_ID slot : slots) {
        CK_TOKEN_INFO info{};
        if (f.C_GetTokenInfo(slot, &info) != CKR_OK || (info.flags & CKF_TOKEN_INITIALIZED) == 0) continue;
        CK_SESSION_HANDLE session = 0;
        // Without CKF_RW_SESSION the session is read-only. A slot whose session cannot be opened
        // is passed over.
        if (f.C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session) != CKR_OK) continue;
        if (!IsCard(f, session, info)) {
            f.C_CloseSession(session);
            continue;
        }
        // The constructor is private, so make_shared cannot reach it. The token holds its own
        // shared_ptr to the module, which keeps the module alive as long as the token.
        out.reset(new SmartCardToken(module, slot, session, info, silent));
        return 0;
    }
    return SCARD_E_NO_SMARTCARD;
}

DWORD SmartCardToken::FindObjectsLocked(CK_ATTRIBUTE* pattern, CK_ULONG count, std::vector<CK_OBJECT_HANDLE>& found)
{
    found.clear();
    // On success the loop below reads handles in batches of 16 until a call returns none. For 20
    // matches that is 16, then 4, then 0.
    if (const CK_RV rv = F().C_FindObjectsInit(m_session, pattern, count); rv != CKR_OK) return Win32ErrorFromCkr(rv);
    CK_RV rv = CKR_OK;
    for (;;) {
        CK_OBJECT_HANDLE batch[16];
        CK_ULONG got = 0;
        rv = F().C_FindObjects(m_session, batch, std::size(batch), &got);
        if (rv != CKR_OK || got == 0) break;
        found.insert(found.end(), batch, batch + got);
    }
    F().C_FindObjectsFinal(m_session);
    // Gives the translated code of the last C_FindObjects call: CKR_OK after a normal end. `found`
    // keeps whatever was gathered before an error.
    return Win32ErrorFromCkr(rv);
}

DWORD SmartCardToken::ListCertificates(std::vector<TokenCertificate>& out)
{
    const CGoScopedLock lock(m_mutex);
    out.clear();
    CK_OBJECT_CLASS objectClass = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE type = CKC_X_509;
    CK_ATTRIBUTE pattern[] = {{CKA_CLASS, &objectClass, sizeof objectClass},
                              {CKA_CERTIFICATE_TYPE, &type, sizeof type}};
    std::vector<CK_OBJECT_HANDLE> objects;
    if (const DWORD error = FindObjectsLocked(pattern, std::size(pattern), objects)) return error;
    for (const CK_OBJECT_HANDLE object : objects) {
        TokenCertificate certificate;
        // A certificate whose value cannot be read, or is empty, is left out. A missing CKA_ID
        // still keeps the certificate.
        if (!ReadAttribute(F(), m_session, object, CKA_VALUE, certificate.der) || certificate.der.empty()) continue;
        ReadAttribute(F(), m_session, object, CKA_ID, certificate.id);
        out.push_back(std::move(certificate));
    }
    return 0;
}

DWORD SmartCardToken::LoginLocked()
{
    // Tokens that need no login, and sessions this object already logged in, go straight on.
    if (m_loggedIn || (m_flags & CKF_LOGIN_REQUIRED) == 0) return 0;
    // A stored failure answers at once, so one wrong PIN costs the card a single try.
    if (m_loginError != 0) return m_loginError;
    CK_SESSION_INFO session{};
    // Another session of the process may have logged the card in already.
    if (F().C_GetSessionInfo(m_session, &session) == CKR_OK && session.state == CKS_RO_USER_FUNCTIONS) return 0;
    // The tries left change with every login, this process's or another's.
    CK_TOKEN_INFO info{};
    // Falls back to the flags from Open when the token info cannot be read now.
    const CK_FLAGS flags = F().C_GetTokenInfo(m_slot, &info) == CKR_OK ? info.flags : m_flags;
    // A locked PIN is not asked for: a PIN typed there would be in vain.
    if ((flags & CKF_USER_PIN_LOCKED) != 0) return m_loginError = SCARD_W_CHV_BLOCKED;
    SmartCardPinRequest request;
    request.tokenLabel = m_label;
    request.countLow = (flags & CKF_USER_PIN_COUNT_LOW) != 0;
    request.finalTry = (flags & CKF_USER_PIN_FINAL_TRY) != 0;
    request.pinPad = (flags & CKF_PROTECTED_AUTHENTICATION_PATH) != 0;
    CK_RV rv = CKR_OK;
    if (request.pinPad) {
        // The card's own PIN pad asks; the prompt only says so, and may be
        // declined. A silent context, a prompt that cannot show here or none
        // at all has nobody to tell, and the pad asks alone.
        SecureBytes none;
        // Only a cancel from the prompt stops here. Any other answer, including having no prompt,
        // goes on to the pad login.
        if (!m_silent && AskSmartCardPin(request, none) == SCARD_W_CANCELLED_BY_USER)
            return m_loginError = SCARD_W_CANCELLED_BY_USER;
        // A null PIN of length 0 lets the reader's pad collect the PIN.
        rv = F().C_Login(m_session, CKU_USER, nullptr, 0);
    } else {
        // Not stored in m_loginError. m_silent never changes, so every later call returns this
        // same code.
        if (m_silent) return NTE_SILENT_CONTEXT;
        SecureBytes pin;
        if (const DWORD error = AskSmartCardPin(request, pin)) {
            // Nobody could be asked here: the card was not tried, and a
            // look-up that can ask may still log in.
            if (error != SCARD_W_CARD_NOT_AUTHENTICATED) m_loginError = error;
            return error;
        }
        // The PIN stays in SecureBytes and is gone once `pin` leaves scope after this call.
        rv = F().C_Login(m_session, CKU_USER, pin.data(), pin.size());
    }
    // CKR_USER_ALREADY_LOGGED_IN counts as success but leaves m_loggedIn false. Any other failure
    // is stored for later look-ups.
    if (rv != CKR_OK && rv != CKR_USER_ALREADY_LOGGED_IN) return m_loginError = Win32ErrorFromCkr(rv);
    m_loggedIn = rv == CKR_OK;
    return 0;
}

DWORD SmartCardToken::FindPrivateKey(const std::vector<BYTE>& id, CK_OBJECT_HANDLE& key)
{
    const CGoScopedLock lock(m_mutex);
    // Checked before the login, so an empty id never triggers a PIN prompt.
    if (id.empty()) return NTE_NO_KEY;
    if (const DWORD error = LoginLocked()) return error;
    CK_OBJECT_CLASS objectClass = CKO_PRIVATE_KEY;
    CK_KEY_TYPE type = CKK_RSA;
    // CK_ATTRIBUTE takes a non-const pointer, so the search pattern points into a copy.
    std::vector<BYTE> idCopy = id;
    CK_ATTRIBUTE pattern[] = {{CKA_CLASS, &objectClass, sizeof objectClass},
                              {CKA_KEY_TYPE, &type, sizeof type},
                              {CKA_ID, idCopy.data(), idCopy.size()}};
    std::vector<CK_OBJECT_HANDLE> objects;
    if (const DWORD error = FindObjectsLocked(pattern, std::size(pattern), objects)) return error;
    if (objects.empty()) return NTE_NO_KEY;
    // When several keys share the id, the first handle the token returns is used.
    key = objects.front();
    return 0;
}

DWORD SmartCardToken::Decrypt(CK_OBJECT_HANDLE key, const BYTE* in, DWORD size, SecureBytes& out)
{
    // Does no login itself. It relies on a key handle from FindPrivateKey, which logged in
    // beforehand.
    const CGoScopedLock lock(m_mutex);
    CK_MECHANISM mechanism = {CKM_RSA_PKCS, nullptr, 0};
    if (const CK_RV rv = F().C_DecryptInit(m_session, &mechanism, key); rv != CKR_OK) return Win32ErrorFromCkr(rv);
    std::vector<BYTE> cipher(in, in + size);
    // The output is sized to the input because PKCS#1 v1.5 plaintext is shorter than the
    // ciphertext. A 256-byte input yields at most 245 bytes.
    out.assign(size, 0);
    CK_ULONG length = size;
    const CK_RV rv = F().C_Decrypt(m_session, cipher.data(), size, out.data(), &length);
    if (rv != CKR_OK) {
        out.clear();
        // A wrong key or damaged data reads as bad data, as with a software
        // key; modules report a padding that does not check out in several
        // ways.
        const bool badData = rv == CKR_ENCRYPTED_DATA_INVALID || rv == CKR_DATA_INVALID || rv == CKR_GENERAL_ERROR ||
                             rv == CKR_FUNCTION_FAILED;
        return badData ? NTE_BAD_DATA : Win32ErrorFromCkr(rv);
    }
    // `length` now holds the plaintext size. The min keeps a larger reported length from growing
    // past the buffer.
    out.resize(std::min<CK_ULONG>(length, size));
    return 0;
}

}  // namespace vmplat::crypt
