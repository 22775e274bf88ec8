// The client stub of the agent's encryption service: its eleven methods as
// synchronous XML-RPC calls over one client context, bound by cookie when
// the stub is made. A stub lives for one call.
//
// Results: VM_E_AGENT_CALL when the transport could not create, send or
// answer the request; the method's own failure code (E_FAIL or
// VM_E_XML_VALUE) when a request or response element or a required member
// is missing or "hResult" is absent; otherwise the agent's "hResult" code,
// or 0 for the methods that only report values. Out values are written only
// on success, except where a method says otherwise.
#pragma once

#include "ZiVir/xmlrpc/client/GoXmlRpcClientInterface.h"
#include "encryption/agent/UserVaultionSettings.h"
#include "encryption/base/VaultionType.h"
#include "platform/WinTypes.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One file of TranslateFiles: its path and two values of the agent's own.
struct CVmFileAttributeItem {
    std::wstring Path;
    std::string P;
    LONG ProductId = 0;
};

using CVmFolderList = std::vector<std::wstring>;
using CVmFileAttributeList = std::vector<CVmFileAttributeItem>;

class CVmVaultionproServiceApi : public CGoXmlRpcClientInterface {
public:
    explicit CVmVaultionproServiceApi(DWORD cookie) : CGoXmlRpcClientInterface(cookie) {}
    ~CVmVaultionproServiceApi() override = default;

    void GetInterfaceId(GUID* id) override;

    // The password goes as it is and is wiped from what is left of the
    // request after the call.
    virtual HRESULT Login(const LUID& logonId, std::string_view password, DWORD& cookie);
    virtual HRESULT Logout(DWORD cookie);
    virtual HRESULT GetFileVaultionState(DWORD cookie, const std::wstring& path, VaultionType& fileState,
                                         VaultionType& userState);
    // Each of the first two outs is written whenever its member is present.
    virtual HRESULT GetFolderVaultionState(DWORD cookie, const std::wstring& path, VaultionType& folderVaultionState,
                                           VaultionType& userState, LONG& folderState);
    // Without a password the request carries no "AccPass".
    virtual HRESULT DecryptFile(DWORD cookie, const std::wstring& path, std::optional<std::string_view> password);
    virtual HRESULT EncryptFile(DWORD cookie, const std::wstring& path, VaultionType types,
                                std::optional<std::string_view> password);
    virtual HRESULT GetUserVaultionSettings(DWORD cookie, UserVaultionSettings& settings);
    virtual HRESULT IsDeviceInBlackList(DWORD cookie, const std::wstring& path, bool& inBlackList);
    virtual HRESULT TranslateFolders(DWORD cookie, const CVmFolderList& folders, VaultionType types);
    virtual HRESULT TranslateFiles(DWORD cookie, const CVmFileAttributeList& files, VaultionType types);
    // Writes the title (empty when missing) and the flag (false when
    // missing) as soon as the agent reports success.
    virtual HRESULT GetPasswordTitle(DWORD cookie, const std::wstring& path, std::wstring& title, bool& samePassTitle);

private:
    // Writes the request members under "XmlRpcRequest"; false when a checked
    // member could not be written.
    using RequestWriter = std::function<bool(CGoXmlTag* request)>;
    // Reads the response members after a successful "hResult" and gives the
    // call's result.
    using ResponseReader = std::function<HRESULT(CGoXmlTag* response, HRESULT agentResult)>;

    HRESULT Call(const char* method, HRESULT failure, const RequestWriter& writeMembers,
                 const ResponseReader& readMembers);
};
