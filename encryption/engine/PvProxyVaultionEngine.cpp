/*
 * Forwards file and folder requests to the service through m_connectionApi, tagging each one with
 * the session cookie. Initialize first reads the process user's SID and logon id from the process
 * token, and only then initializes the connection. Forward refuses every request with E_FAIL while
 * the cookie is zero. Logout ends a session and zeroes the cookie, whatever the service answers.
 * The cookie is set from outside these methods, through SetCookie, as the mobile engine does after
 * its login.
 */
#include "encryption/engine/PvProxyVaultionEngine.h"

#include "common/PvSidText.h"
#include "common/PvTokenInfo.h"
#include "encryption/base/VmHResult.h"
#include "encryption/base/VmLog.h"
#include "encryption/base/VmLogScope.h"
#include "platform/ProcessToken.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

#include <memory>
#include <vector>

namespace {

// Deleter that lets unique_ptr close a token handle on every return path.
struct TokenCloser {
    void operator()(void* token) const { CloseHandle(token); }
};
using TokenHandle = std::unique_ptr<void, TokenCloser>;

// Must run right after the failing API call, before anything else can change the thread's last
// error.
HRESULT LastErrorResult() { return HRESULT_FROM_WIN32(GetLastError()); }

// Reads TokenUser and converts its SID into `sid`.
HRESULT ReadTokenUserSid(HANDLE token, std::string& sid)
{
    DWORD size = 0;
    // This first call only asks for the size, so its failure is expected and size is checked
    // instead.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) {
        VmLogError("CPvProxyVaultionEngine::InitializeSessionInfo() - failed to get token user information size");
        return E_FAIL;
    }
    // Aligned for the record at its start.
    std::vector<TOKEN_USER> buffer(size / sizeof(TOKEN_USER) + 1);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const HRESULT hr = LastErrorResult();
        VmLogError("CPvProxyVaultionEngine::InitializeSessionInfo() - failed to get token user information : 0x",
                   VmHex(hr));
        return hr;
    }
    // The SID pointer refers to memory inside buffer, so it is converted while buffer is still
    // alive.
    if (!PvConvertSidToString(buffer.front().User.Sid, sid)) return E_FAIL;
    VmLogMessage("   CPvProxyVaultionEngine::InitializeSessionInfo() - SID='", sid, "'");
    return S_OK;
}

// UTF-8 form of a path, used only for the log text below.
std::string PathText(const std::wstring& path) { return vmplat::WideToUtf8(path); }

}  // namespace

HRESULT CPvProxyVaultionEngine::InitializeSessionInfo()
{
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) {
        const HRESULT hr = LastErrorResult();
        VmLogError("CPvProxyVaultionEngine::InitializeSessionInfo() - failed to open process token : 0x", VmHex(hr));
        return hr;
    }
    // Owns the handle from here on. rawToken is still passed to calls but must not be closed by
    // hand.
    const TokenHandle token(rawToken);
    // m_sid is written before the logon id is read, so a later failure can leave m_sid set while
    // m_logonId is not.
    HRESULT hr = ReadTokenUserSid(rawToken, m_sid);
    if (FAILED(hr)) return hr;
    LUID logonId{};
    if (!GetTokenAuthenticationId(rawToken, &logonId)) {
        hr = LastErrorResult();
        VmLogError("CPvProxyVaultionEngine::InitializeSessionInfo() - failed to get logon ID : 0x", VmHex(hr));
        return hr;
    }
    m_logonId = logonId;
    // HighPart is signed, so it is cast for the log, and the id prints as high:low.
    VmLogMessage("   CPvProxyVaultionEngine::InitializeSessionInfo() - logon ID=", static_cast<DWORD>(logonId.HighPart),
                 ":", logonId.LowPart);
    return S_OK;
}

HRESULT CPvProxyVaultionEngine::Initialize()
{
    const HRESULT hr = InitializeSessionInfo();
    // The connection is initialized only after the session info was read; otherwise the
    // session-info failure is returned.
    return SUCCEEDED(hr) ? m_connectionApi.Initialize() : hr;
}

void CPvProxyVaultionEngine::Uninitialize()
{
    CVmLogScope scope("CPvProxyVaultionEngine::Uninitialize()");
    // Only closes the connection; a held cookie is not logged out here.
    m_connectionApi.Uninitialize();
}

HRESULT CPvProxyVaultionEngine::Forward(const char* method, const std::function<HRESULT(DWORD cookie)>& call)
{
    // A zero cookie means no login, so the request is refused before it reaches the service.
    if (m_cookie == 0) {
        GoLogWarningText("CPvProxyVaultionEngine::", method, "() - there's no connection to VaultionPro service");
        return E_FAIL;
    }
    return call(m_cookie);
}

HRESULT CPvProxyVaultionEngine::GetFileVaultionState(const std::wstring& path, VaultionType& fileState,
                                                     VaultionType& userState)
{
    // Converted once and reused in both the scope and the success message.
    const std::string text = PathText(path);
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CPvProxyVaultionEngine::GetFileVaultionState()", " - file='", text, "'");
    hr = Forward("GetFileVaultionState", [&](DWORD cookie) {
        return m_connectionApi.GetFileVaultionState(cookie, path, fileState, userState);
    });
    if (SUCCEEDED(hr)) {
        VmLogMessage("    GetFileVaultionState() - file='", text, "', file vaultion state=0x", VmHex(fileState),
                     ", vaultion state=0x", VmHex(userState));
    }
    return hr;
}

HRESULT CPvProxyVaultionEngine::GetFolderVaultionState(const std::wstring& path, VaultionType& folderVaultionState,
                                                       VaultionType& userState, LONG& folderState)
{
    const std::string text = PathText(path);
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CPvProxyVaultionEngine::GetFolderVaultionState()", " - file='", text, "'");
    hr = Forward("GetFolderVaultionState", [&](DWORD cookie) {
        return m_connectionApi.GetFolderVaultionState(cookie, path, folderVaultionState, userState, folderState);
    });
    if (SUCCEEDED(hr)) {
        // folderState is printed in decimal, while the two vaultion states are printed in hex.
        VmLogMessage("    GetFolderVaultionState() - file='", text, "', folder vaultion state=0x",
                     VmHex(folderVaultionState), "', folder state=", folderState, ", vaultion state=0x",
                     VmHex(userState));
    }
    return hr;
}

HRESULT CPvProxyVaultionEngine::IsDeviceInBlackList(const std::wstring& path, bool& inBlackList)
{
    const std::string text = PathText(path);
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CPvProxyVaultionEngine::IsDeviceInBlackList()", " - file='", text, "'");
    hr = Forward("IsDeviceInBlackList",
                 [&](DWORD cookie) { return m_connectionApi.IsDeviceInBlackList(cookie, path, inBlackList); });
    if (SUCCEEDED(hr)) {
        VmLogMessage("    IsDeviceInBlackList() - file='", text, "', vaultion state for device is ",
                     inBlackList ? "enabled" : "disabled");
    }
    return hr;
}

HRESULT CPvProxyVaultionEngine::DecryptFile(const std::wstring& path, std::string_view password)
{
    HRESULT hr = VM_E_FAIL;
    // The log records that a password was given but never its text.
    CVmLogScope scope(hr, "CPvProxyVaultionEngine::DecryptFile()", " - file='", PathText(path), "', password");
    hr = Forward("DecryptFile", [&](DWORD cookie) { return m_connectionApi.DecryptFile(cookie, path, password); });
    return hr;
}

HRESULT CPvProxyVaultionEngine::DecryptFile(const std::wstring& path)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CPvProxyVaultionEngine::DecryptFile()", " - file='", PathText(path), "'");
    // The overload without a password passes std::nullopt in place of a password.
    hr = Forward("DecryptFile", [&](DWORD cookie) { return m_connectionApi.DecryptFile(cookie, path, std::nullopt); });
    return hr;
}

HRESULT CPvProxyVaultionEngine::EncryptFile(const std::wstring& path, VaultionType types, std::string_view password)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CPvProxyVaultionEngine::EncryptFile()", " - file='", PathText(path), "', vaultion type=0x",
                      VmHex(types), ", password");
    hr = Forward("EncryptFile",
                 [&](DWORD cookie) { return m_connectionApi.EncryptFile(cookie, path, types, password); });
    return hr;
}

HRESULT CPvProxyVaultionEngine::EncryptFile(const std::wstring& path, VaultionType types)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CPvProxyVaultionEngine::EncryptFile()", " - file='", PathText(path), "', vaultion type=0x",
                      VmHex(types));
    hr = Forward("EncryptFile",
                 [&](DWORD cookie) { return m_connectionApi.EncryptFile(cookie, path, types, std::nullopt); });
    return hr;
}

// Unlike the calls above, there is no log scope here; Forward's result is returned as is.
HRESULT CPvProxyVaultionEngine::TranslateFolders(const CVmFolderList& folders, VaultionType types)
{
    return Forward("TranslateFolders",
                   [&](DWORD cookie) { return m_connectionApi.TranslateFolders(cookie, folders, types); });
}

HRESULT CPvProxyVaultionEngine::TranslateFiles(const CVmFileAttributeList& files, VaultionType types)
{
    return Forward("TranslateFiles",
                   [&](DWORD cookie) { return m_connectionApi.TranslateFiles(cookie, files, types); });
}

HRESULT CPvProxyVaultionEngine::GetPasswordTitle(const std::wstring& path, std::wstring& title, bool& samePassTitle)
{
    return Forward("GetPasswordTitle",
                   [&](DWORD cookie) { return m_connectionApi.GetPasswordTitle(cookie, path, title, samePassTitle); });
}

HRESULT CPvProxyVaultionEngine::GetUserVaultionSettings(UserVaultionSettings& settings)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CPvProxyVaultionEngine::GetUserVaultionSettings()");
    hr = Forward("GetUserVaultionSettings",
                 [&](DWORD cookie) { return m_connectionApi.GetUserVaultionSettings(cookie, settings); });
    return hr;
}

HRESULT CPvProxyVaultionEngine::Logout()
{
    // Without a session there is nothing to end, so this succeeds at once.
    if (m_cookie == 0) return S_OK;
    const HRESULT hr = m_connectionApi.Logout(m_cookie);
    // Cleared even when the service's logout fails, so a later Forward refuses requests and a
    // later login starts from zero.
    m_cookie = 0;
    return hr;
}
