// The login operations of the application object: the mobile keys from the
// password, the key sets they or a key-set password open, and the encryption
// types that follow from them.
#include "VaultionproMobile/VaultionproMobileApp.h"
#include "VaultionproMobile/dialogs/KeySetAccessDlg.h"
#include "VaultionproMobile/dialogs/PublicKeysNeedDlg.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/session/PvVpmRepositoryKeysetSelectorByUserName.h"
#include "encryption/base/VmHResult.h"
#include "encryption/base/VmLog.h"
#include "encryption/base/VmLogScope.h"
#include "encryption/manager/PvMobileAutoVaultionManager.h"
#include "platform/TextConv.h"

#include <QStringList>

namespace {

// The local manager's key-block operations; null for a manager without them.
CPvMobileAutoVaultionManager* LocalManager(CPvMobileVaultionManager* manager)
{
    // Null for an agent-backed manager, for any other manager class without these operations, and
    // for a null manager.
    return dynamic_cast<CPvMobileAutoVaultionManager*>(manager);
}

HRESULT DecryptKeyBlock(CPvMobileVaultionManager* manager, const CPvVpmKeyBlock& block,
                        CPvVpKeyTransportEntries& entries, DWORD& keyLength)
{
    CPvMobileAutoVaultionManager* local = LocalManager(manager);
    // Other managers get E_NOTIMPL, which Login treats like any key block that did not open.
    return local ? local->DecryptKeyBlock(block, entries, keyLength) : E_NOTIMPL;
}

// Each entry pointer moves into the target and its slot in the source is nulled before the source
// is cleared, so no entry is in both lists.
void AppendEntries(CPvVpKeyTransportEntries& to, CPvVpKeyTransportEntries& from)
{
    for (CPvVpKeyTransportEntry*& entry : from) {
        to.Add(entry);
        entry = nullptr;
    }
    from.Clear(false);
}

}  // namespace

HRESULT CVaultionproMobileApp::PasswordLogin(std::string_view password)
{
    // Only the local manager derives keys from a password; SetPassword gets the repository's
    // default engine-key length, then Login tries the resulting keys on every key set.
    if (m_manager->IsProxy()) return E_NOTIMPL;
    const HRESULT hr = m_manager->SetPassword(password, m_repository.GetDefFek2Len());
    if (FAILED(hr)) return hr;
    return Login();
}

// Exactly one key set must open. Example: with key sets A, B and C, if A fails and B opens, B is
// the user; if C also opens, a warning is logged and the result is VM_E_INVALID_ARG, so nothing is
// set. If no set opens, the starting VM_E_INVALID_ARG is returned.
HRESULT CVaultionproMobileApp::Login()
{
    HRESULT result = VM_E_INVALID_ARG;
    CVmLogScope scope(result, "CVaultionproMobileApp::Login()");
    CPvVpKeyTransportEntries foundKeys(true);
    std::wstring userName;
    VaultionType allowedTypes = 0;
    DWORD keyLength = 0;
    bool found = false;

    for (const CPvVpmRepositoryKeySet* keySet : m_repository.GetKeySets()) {
        CPvVpKeyTransportEntries entries(true);
        DWORD length = 0;
        if (FAILED(DecryptKeyBlock(m_manager, keySet->GetKeyBlock(), entries, length))) continue;
        if (found) {
            GoLogWarningText("CVaultionproMobileApp::Login() - several users with equal passwords");
            result = VM_E_INVALID_ARG;
            break;
        }
        found = true;
        AppendEntries(foundKeys, entries);
        userName = keySet->GetName();
        allowedTypes = keySet->GetAllowedTypes();
        keyLength = length;
        result = S_OK;
    }

    // The key length is set before the keys, and the allowed types change only after both succeed;
    // any failure returns its own code and leaves the types as they were.
    if (result == S_OK) {
        HRESULT hr = m_manager->SetDefaultKeyLength(keyLength);
        if (FAILED(hr)) {
            VmLogError("   CVaultionproMobileApp::Login() - failed to set default key length=", keyLength, " : 0x",
                       VmHex(hr));
            result = hr;
        } else if (FAILED(hr = m_manager->SetKeys(foundKeys))) {
            VmLogError("CVaultionproMobileApp::Login() - failed to set public keys : 0x", VmHex(hr));
            result = hr;
        } else {
            UpdateAllowedVaultionTypes(allowedTypes);
            VmLogMessage("   CVaultionproMobileApp::Login() - user='", vmplat::WideToUtf8(userName),
                         "', allowed vaultion types=", VaultionTypeLogText(m_allowedTypes),
                         ", default key length=", keyLength);
        }
    }
    return result;
}

// Looks up the key set by user name and opens it with that set's own password, then applies the
// key length, keys and allowed types as Login does.
HRESULT CVaultionproMobileApp::LoginByPassword(CPvVpmRepository& repository, const std::wstring& userName,
                                               std::string_view password)
{
    HRESULT result = VM_E_FAIL;
    CVmLogScope scope({.entryClosed = false, .exitClosed = true, .exitOperation = "CVaultionproMobileApp::Login()"},
                      result, "CVaultionproMobileApp::LoginByPassword()", " - login='", vmplat::WideToUtf8(userName),
                      "'");
    CPvVpmRepositoryKeySet* keySet = nullptr;
    CPvVpKeyTransportEntries entries(true);
    DWORD keyLength = 0;
    CPvMobileAutoVaultionManager* local = LocalManager(m_manager);
    // A name that is not found returns FindKeySet's code; UnlockKeySet treats only
    // VM_E_INVALID_ARG as a wrong password.
    if (FAILED(result = repository.FindKeySet(keySet, CPvVpmRepositoryKeysetSelectorByUserName(userName)))) {
        VmLogError("CVaultionproMobileApp::Login() - key set not found : 0x", VmHex(result));
    } else if (FAILED(result = local ? local->DecryptKeyBlockWithPassword(password, keySet->GetKeyBlock(), entries,
                                                                          keyLength)
                                     : E_NOTIMPL)) {
        VmLogError("CVaultionproMobileApp::Login() - failed to decrypt key block : 0x", VmHex(result));
    } else if (FAILED(result = m_manager->SetDefaultKeyLength(keyLength))) {
        VmLogError("CVaultionproMobileApp::Login() - failed to set default key length=", keyLength, " : 0x",
                   VmHex(result));
    } else if (FAILED(result = m_manager->SetKeys(entries))) {
        VmLogError("CVaultionproMobileApp::Login() - failed to set public keys : 0x", VmHex(result));
    } else {
        UpdateAllowedVaultionTypes(keySet->GetAllowedTypes());
        VmLogMessage("   CVaultionproMobileApp::Login() - user='", vmplat::WideToUtf8(userName),
                     "', allowed vaultion types=", VaultionTypeLogText(m_allowedTypes),
                     ", default key length=", keyLength);
    }
    return result;
}

void CVaultionproMobileApp::UpdateAllowedVaultionTypes(VaultionType types)
{
    // The mobile type is always allowed; any other type must be both in the key set and offered by
    // the manager. Example: a key set allowing COMMON, GROUP and MOBILE, with a manager offering
    // only GROUP, gives GROUP and MOBILE.
    m_allowedTypes = types & (m_manager->GetAvailableVaultionTypes() | VAULTION_TYPE_MOBILE);
    CorrectCurrentVaultionType();
}

void CVaultionproMobileApp::CorrectCurrentVaultionType()
{
    // A current type with any part that is not allowed falls back to MOBILE alone, which then
    // gains the first allowed main type in the order COMMON, GROUP, INDIVIDUAL. Example: COMMON
    // and MOBILE, with GROUP and MOBILE allowed, becomes GROUP and MOBILE.
    if ((m_currentType & ~m_allowedTypes) != 0) m_currentType = VAULTION_TYPE_MOBILE;
    if (m_currentType != VAULTION_TYPE_MOBILE) return;
    for (VaultionType mainType : {VAULTION_TYPE_COMMON, VAULTION_TYPE_GROUP, VAULTION_TYPE_INDIVIDUAL}) {
        if ((m_allowedTypes & mainType) != 0) {
            m_currentType |= mainType;
            return;
        }
    }
}

HRESULT CVaultionproMobileApp::EnsureMainEncryptionType(bool force)
{
    if (m_manager->IsProxy()) return S_OK;
    CPvMobileAutoVaultionManager* local = LocalManager(m_manager);
    // Nothing to do when the user turned the question off and nothing forces it, or when the local
    // manager already holds keys.
    if ((!force && !m_askForMainType) || (local && local->HasKeys())) return S_OK;
    if (m_repository.GetKeySets().empty()) return VM_E_NO_REPOSITORY;
    if (!force) {
        CPublicKeysNeedDlg question(nullptr);
        // On this unforced path m_askForMainType is true, so the box starts unchecked.
        question.SetDontShowAgain(!m_askForMainType);
        const int answer = question.DoModal();
        // Yes goes on without a key set and is the only answer that stores the box; No opens the
        // key-set dialog; any other answer cancels.
        if (answer == IDYES) {
            m_askForMainType = !question.IsDontShowAgain();
            return S_OK;
        }
        if (answer != IDNO) return VM_E_CANCELLED;
    }
    return UnlockKeySet();
}

HRESULT CVaultionproMobileApp::UnlockKeySet()
{
    QStringList names;
    for (const CPvVpmRepositoryKeySet* keySet : m_repository.GetKeySets()) {
        names.append(QString::fromStdWString(keySet->GetName()));
    }
    CKeySetAccessDlg dialog(*this, nullptr);
    dialog.SetUserNames(names);
    HRESULT result = S_OK;
    int answer = IDCANCEL;
    // The dialog reopens after each wrong password, which also counts as a login-delay failure;
    // success gives VM_S_KEYSET_OPENED, and any other failure is shown and returned.
    for (;;) {
        answer = dialog.DoModal();
        if (answer != IDOK) break;
        CVmPasswordBytes password = dialog.GetPassword();
        const HRESULT hr = LoginByPassword(m_repository, dialog.GetUserName().toStdWString(), password.View());
        password.Wipe();
        if (SUCCEEDED(hr)) {
            result = VM_S_KEYSET_OPENED;
            m_loginDelay.OnSuccess();
            break;
        }
        if (hr == VM_E_INVALID_ARG) {
            VmMessageBox(VmLoadString(IDS_INVALID_PASSWORD), VmMessageIcon::Exclamation);
            m_loginDelay.OnFailure();
            continue;
        }
        VmMessageBox(VmFormatString(IDS_LOGIN_PROCEDURE_ERROR, static_cast<unsigned>(hr)), VmMessageIcon::Error);
        result = hr;
        break;
    }
    // IDCANCEL gives VM_E_CANCELLED, whether the dialog is cancelled at once or after wrong
    // passwords.
    if (answer == IDCANCEL) result = VM_E_CANCELLED;
    return result;
}
