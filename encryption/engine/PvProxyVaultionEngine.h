// CPvProxyVaultionEngine: an engine whose work the suite agent's encryption
// service does. It learns who the user is (the SID and the logon session of
// the process token), keeps the session cookie the service gave at login and
// forwards each operation with it through the connection layer. Without a
// session a forwarding operation answers E_FAIL and sends nothing.
//
// Runs on the caller's thread; one engine must not be used by two threads
// at once.
#pragma once

#include "encryption/agent/VmVaultionproServiceConnectionApi.h"
#include "encryption/engine/PvVaultionEngine.h"

#include <string>

class CPvProxyVaultionEngine : public CPvVaultionEngine {
public:
    CPvProxyVaultionEngine() = default;
    virtual ~CPvProxyVaultionEngine() = default;
    CPvProxyVaultionEngine(const CPvProxyVaultionEngine&) = delete;
    CPvProxyVaultionEngine& operator=(const CPvProxyVaultionEngine&) = delete;

    // The user's identity; opens no connection yet.
    virtual HRESULT Initialize();
    // Closes the connection; does not log out.
    virtual void Uninitialize();
    virtual HRESULT GetFileVaultionState(const std::wstring& path, VaultionType& fileState, VaultionType& userState);
    virtual HRESULT GetFolderVaultionState(const std::wstring& path, VaultionType& folderVaultionState,
                                           VaultionType& userState, LONG& folderState);
    virtual HRESULT IsDeviceInBlackList(const std::wstring& path, bool& inBlackList);
    virtual HRESULT DecryptFile(const std::wstring& path, std::string_view password);
    virtual HRESULT DecryptFile(const std::wstring& path);
    virtual HRESULT EncryptFile(const std::wstring& path, VaultionType types, std::string_view password);
    virtual HRESULT EncryptFile(const std::wstring& path, VaultionType types);
    virtual HRESULT TranslateFolders(const CVmFolderList& folders, VaultionType types);
    virtual HRESULT TranslateFiles(const CVmFileAttributeList& files, VaultionType types);
    virtual HRESULT GetPasswordTitle(const std::wstring& path, std::wstring& title, bool& samePassTitle);
    virtual HRESULT GetUserVaultionSettings(UserVaultionSettings& settings);
    // Ends a held session (the cookie is 0 afterwards whatever the answer);
    // 0 and nothing sent without one.
    virtual HRESULT Logout();

    // The SID text and the logon id of the process token.
    HRESULT InitializeSessionInfo();

    const std::string& GetSid() const { return m_sid; }
    const LUID& GetLogonId() const { return m_logonId; }
    DWORD GetCookie() const { return m_cookie; }

protected:
    CVmVaultionproServiceConnectionApi& ConnectionApi() { return m_connectionApi; }
    void SetCookie(DWORD cookie) { m_cookie = cookie; }

private:
    // The call when a session is held; otherwise E_FAIL with a warning
    // naming the method, and nothing is sent.
    HRESULT Forward(const char* method, const std::function<HRESULT(DWORD cookie)>& call);

    std::string m_sid;
    LUID m_logonId{};
    DWORD m_cookie = 0;
    CVmVaultionproServiceConnectionApi m_connectionApi;
};
