/*
 * Turns each agent service method into one synchronous XML-RPC exchange. Every public method hands
 * Call a method name, a failure code, a writer that fills the request members and a reader that
 * turns the response members into the result. Call creates the request, runs the writer, sends,
 * wipes the password members left in the request, and runs the reader only after the agent's
 * "hResult" shows success. WritePassword copies the password into a CSecretText so that the narrow
 * copy made for writing is wiped when it returns.
 */
#include "encryption/agent/VmVaultionproServiceApi.h"

#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/rtl/xml/GoXmlErrorValues.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "encryption/base/VmHResult.h"
#include "platform/crypt/SecureBytes.h"

#include <string>

namespace {

// {DDE19C8F-9EAF-423B-B58E-CE4211F5FC78}
constexpr GUID kServiceInterfaceId = {0xDDE19C8F, 0x9EAF, 0x423B, {0xB5, 0x8E, 0xCE, 0x42, 0x11, 0xF5, 0xFC, 0x78}};

// The members that carry a password.
constexpr const char* kSecretMembers[] = {"Password", "AccPass"};

// A sent request hands its content to the transport; whatever stayed in the
// document (an unsent request) must not keep the password in the heap.
void WipeSecrets(CGoXmlDocument& request)
{
    // GetBody may give null; without a body or an "XmlRpcRequest" element there is nothing to
    // wipe.
    CGoXmlTag* body = request.GetBody();
    CGoXmlTag* call = body ? body->FindChild("XmlRpcRequest") : nullptr;
    if (call == nullptr) return;
    for (const char* name : kSecretMembers) {
        // Only "Password" and "AccPass" are looked up; a request without them is left as it is.
        if (CGoXmlTag* member = call->FindChild(name)) {
            CGoXmlString& text = member->Text();
            // The member's text is overwritten in place for its full GetLength bytes, in the
            // document's own buffer.
            vmplat::crypt::WipeBytes(const_cast<char*>(text.c_str()), static_cast<std::size_t>(text.GetLength()));
        }
    }
}

// The password as a text of its own, wiped when it goes.
class CSecretText {
public:
    // Copied into a std::string because the view need not be null-terminated and GoXmlWriteString
    // takes a C string.
    explicit CSecretText(std::string_view text) : m_text(text) {}
    // Wipes the string's bytes before its storage is released.
    ~CSecretText() { vmplat::crypt::WipeBytes(m_text.data(), m_text.size()); }
    CSecretText(const CSecretText&) = delete;
    CSecretText& operator=(const CSecretText&) = delete;
    const char* c_str() const { return m_text.c_str(); }

private:
    std::string m_text;
};

bool WritePassword(CGoXmlTag* request, const char* name, std::string_view password)
{
    // The copy lives until the function returns, so it is wiped right after the member is written.
    const CSecretText text(password);
    // Written without a check, as the agent expects the member whatever
    // happens to it.
    GoXmlWriteString(request, name, text.c_str());
    // Always true, so the && chains in Login, DecryptFile and EncryptFile go on past it.
    return true;
}

}  // namespace

// `id` is dereferenced without a check, so it must not be null.
void CVmVaultionproServiceApi::GetInterfaceId(GUID* id) { *id = kServiceInterfaceId; }

// A failing CreateRequest, send or GetResponse gives VM_E_AGENT_CALL, which is the one code
// CallWithReconnect retries on; a null request or answer element, or a writer returning false,
// gives `failure`.
HRESULT CVmVaultionproServiceApi::Call(const char* method, HRESULT failure, const RequestWriter& writeMembers,
                                       const ResponseReader& readMembers)
{
    CGoXmlDocument request;
    CGoXmlDocument response;
    CGoXmlTag* call = nullptr;
    if (FAILED(CreateRequest(&request, method, &call))) return VM_E_AGENT_CALL;
    if (call == nullptr) return failure;
    // A writer that fails may already have written a password, so the request is wiped before
    // returning.
    if (!writeMembers(call)) {
        WipeSecrets(request);
        return failure;
    }
    const HRESULT sent = SendXmlRpcRequest(&request, &response, -1);
    // Wiped whether or not the send succeeded, before its result is looked at.
    WipeSecrets(request);
    if (FAILED(sent)) return VM_E_AGENT_CALL;

    CGoXmlTag* answer = nullptr;
    if (FAILED(GetResponse(&response, &answer))) return VM_E_AGENT_CALL;
    if (answer == nullptr) return failure;

    // When GoXmlReadError returns false the result stays E_FAIL, so a response without "hResult"
    // returns E_FAIL whatever `failure` is.
    HRESULT result = E_FAIL;
    LONG code = 0;
    std::string message;
    if (GoXmlReadError(answer, "hResult", &code, message, nullptr)) result = code;
    // A failed agent code is returned unchanged and the reader is not run, so out values stay
    // untouched; success codes, S_FALSE included, reach the reader.
    if (FAILED(result)) return result;
    return readMembers(answer, result);
}

HRESULT CVmVaultionproServiceApi::Login(const LUID& logonId, std::string_view password, DWORD& cookie)
{
    return Call(
        "Login", E_FAIL,
        [&](CGoXmlTag* request) {
            // LogonId goes first; if it cannot be written the && stops before the password is
            // copied.
            return GoXmlWriteLuid(request, "LogonId", logonId) && WritePassword(request, "Password", password);
        },
        [&](CGoXmlTag* response, HRESULT agentResult) -> HRESULT {
            int newCookie = 0;
            // A response without "Cookie" gives E_FAIL and leaves `cookie` alone.
            if (!GoXmlReadInt(response, "Cookie", &newCookie, 0)) return E_FAIL;
            // The int is reinterpreted, e.g. -1 becomes 0xFFFFFFFF.
            cookie = static_cast<DWORD>(newCookie);
            // Passes the agent's own success code on, unlike the state readers that return S_OK.
            return agentResult;
        });
}

HRESULT CVmVaultionproServiceApi::Logout(DWORD cookie)
{
    // Logout reads no members; the reader only forwards the agent's code.
    return Call(
        "Logout", E_FAIL, [&](CGoXmlTag* request) { return GoXmlWriteULong(request, "Cookie", cookie); },
        [](CGoXmlTag*, HRESULT agentResult) -> HRESULT { return agentResult; });
}

HRESULT CVmVaultionproServiceApi::GetFileVaultionState(DWORD cookie, const std::wstring& path, VaultionType& fileState,
                                                       VaultionType& userState)
{
    return Call(
        "GetFileVaultionState", E_FAIL,
        [&](CGoXmlTag* request) {
            return GoXmlWriteULong(request, "Cookie", cookie) && GoXmlWriteWString(request, "FilePath", path);
        },
        [&](CGoXmlTag* response, HRESULT) -> HRESULT {
            int file = 0;
            int user = 0;
            // Unchecked: a missing "FileVaultionState" does not fail the call, and the local
            // starts at 0.
            GoXmlReadInt(response, "FileVaultionState", &file, 0);
            if (!GoXmlReadInt(response, "VaultionState", &user, 0)) return E_FAIL;
            // Both outs are written only after "VaultionState" was read, and S_OK replaces the
            // agent's success code.
            fileState = static_cast<VaultionType>(file);
            userState = static_cast<VaultionType>(user);
            return S_OK;
        });
}

HRESULT CVmVaultionproServiceApi::GetFolderVaultionState(DWORD cookie, const std::wstring& path,
                                                         VaultionType& folderVaultionState, VaultionType& userState,
                                                         LONG& folderState)
{
    return Call(
        "GetFolderVaultionState", E_FAIL,
        [&](CGoXmlTag* request) {
            return GoXmlWriteULong(request, "Cookie", cookie) && GoXmlWriteWString(request, "Path", path);
        },
        [&](CGoXmlTag* response, HRESULT) -> HRESULT {
            int value = 0;
            // `value` is reused for all three reads; each out is written only when its own read
            // returns true.
            if (GoXmlReadInt(response, "FolderVaultionState", &value, 0)) {
                folderVaultionState = static_cast<VaultionType>(value);
            }
            if (GoXmlReadInt(response, "FolderState", &value, 0)) folderState = value;
            // Reached after `folderVaultionState` and `folderState` may already have been written,
            // so E_FAIL here does not undo them.
            if (!GoXmlReadInt(response, "VaultionState", &value, 0)) return E_FAIL;
            userState = static_cast<VaultionType>(value);
            return S_OK;
        });
}

HRESULT CVmVaultionproServiceApi::DecryptFile(DWORD cookie, const std::wstring& path,
                                              std::optional<std::string_view> password)
{
    return Call(
        "DecryptFile", E_FAIL,
        [&](CGoXmlTag* request) {
            // With no password the last term is true without writing "AccPass"; this method names
            // the path "FilePath", as GetFileVaultionState does, while GetFolderVaultionState uses
            // "Path".
            return GoXmlWriteULong(request, "Cookie", cookie) && GoXmlWriteWString(request, "FilePath", path) &&
                   (!password || WritePassword(request, "AccPass", *password));
        },
        [](CGoXmlTag*, HRESULT agentResult) -> HRESULT { return agentResult; });
}

HRESULT CVmVaultionproServiceApi::EncryptFile(DWORD cookie, const std::wstring& path, VaultionType types,
                                              std::optional<std::string_view> password)
{
    return Call(
        "EncryptFile", VM_E_XML_VALUE,
        [&](CGoXmlTag* request) {
            // VaultionType goes as its int value; any refused member before the password ends the
            // call with VM_E_XML_VALUE.
            return GoXmlWriteULong(request, "Cookie", cookie) && GoXmlWriteWString(request, "FilePath", path) &&
                   GoXmlWriteInt(request, "VaultionType", static_cast<int>(types)) &&
                   (!password || WritePassword(request, "AccPass", *password));
        },
        [](CGoXmlTag*, HRESULT agentResult) -> HRESULT { return agentResult; });
}

HRESULT CVmVaultionproServiceApi::GetUserVaultionSettings(DWORD cookie, UserVaultionSettings& settings)
{
    return Call(
        "GetUserVaultionSettings", VM_E_XML_VALUE,
        [&](CGoXmlTag* request) { return GoXmlWriteULong(request, "Cookie", cookie); },
        [&](CGoXmlTag* response, HRESULT) -> HRESULT {
            CGoXmlTag* element = response->FindChild("Settings");
            // Parsed into a local first so `settings` keeps its old value when "Settings" is
            // missing or ReadXml fails.
            UserVaultionSettings read;
            if (element == nullptr || FAILED(read.ReadXml(element))) return VM_E_XML_VALUE;
            settings = read;
            return S_OK;
        });
}

HRESULT CVmVaultionproServiceApi::IsDeviceInBlackList(DWORD cookie, const std::wstring& path, bool& inBlackList)
{
    return Call(
        "IsDeviceInBlackList", E_FAIL,
        [&](CGoXmlTag* request) {
            return GoXmlWriteULong(request, "Cookie", cookie) && GoXmlWriteWString(request, "FilePath", path);
        },
        [&](CGoXmlTag* response, HRESULT) -> HRESULT {
            bool value = false;
            // A missing "InBlackList" gives E_FAIL and leaves the out unchanged.
            if (!GoXmlReadBool(response, "InBlackList", &value, false)) return E_FAIL;
            inBlackList = value;
            return S_OK;
        });
}

HRESULT CVmVaultionproServiceApi::TranslateFolders(DWORD cookie, const CVmFolderList& folders, VaultionType types)
{
    return Call(
        "TranslateFolders", VM_E_XML_VALUE,
        [&](CGoXmlTag* request) {
            if (!GoXmlWriteULong(request, "Cookie", cookie) ||
                !GoXmlWriteInt(request, "VaultionType", static_cast<int>(types))) {
                return false;
            }
            // The list is written without a check.
            if (CGoXmlTag* list = request->AddChild("Folders")) {
                // Each folder becomes one "F" child, in list order; the write results are ignored.
                for (const std::wstring& folder : folders) GoXmlWriteWString(list, "F", folder);
            }
            return true;
        },
        [](CGoXmlTag*, HRESULT agentResult) -> HRESULT { return agentResult; });
}

HRESULT CVmVaultionproServiceApi::TranslateFiles(DWORD cookie, const CVmFileAttributeList& files, VaultionType types)
{
    return Call(
        "TranslateFiles", VM_E_XML_VALUE,
        [&](CGoXmlTag* request) {
            if (!GoXmlWriteULong(request, "Cookie", cookie) ||
                !GoXmlWriteInt(request, "VaultionType", static_cast<int>(types))) {
                return false;
            }
            // The list is written without a check.
            if (CGoXmlTag* list = request->AddChild("FileAttributes")) {
                for (const CVmFileAttributeItem& file : files) {
                    CGoXmlTag* item = list->AddChild("FileAttribute");
                    // A file whose item element could not be added is skipped; the rest are still
                    // sent.
                    if (item == nullptr) continue;
                    GoXmlWriteWString(item, "Path", file.Path);
                    GoXmlWriteInt(item, "ProductId", file.ProductId);
                    // P is written as a C string, so it ends at its first null byte.
                    GoXmlWriteString(item, "P", file.P.c_str());
                }
            }
            return true;
        },
        [](CGoXmlTag*, HRESULT agentResult) -> HRESULT { return agentResult; });
}

HRESULT CVmVaultionproServiceApi::GetPasswordTitle(DWORD cookie, const std::wstring& path, std::wstring& title,
                                                   bool& samePassTitle)
{
    return Call(
        "GetPasswordTitle", VM_E_XML_VALUE,
        [&](CGoXmlTag* request) {
            return GoXmlWriteULong(request, "Cookie", cookie) && GoXmlWriteWString(request, "FilePath", path);
        },
        [&](CGoXmlTag* response, HRESULT agentResult) -> HRESULT {
            // `title` and `samePassTitle` are handed straight to the reads rather than through
            // locals; only a missing "Title" turns the result into VM_E_XML_VALUE, a missing flag
            // does not.
            const bool hasTitle = GoXmlReadWString(response, "Title", title, L"");
            GoXmlReadBool(response, "SamePassTitle", &samePassTitle, false);
            // Success keeps the agent's own code.
            return hasTitle ? agentResult : VM_E_XML_VALUE;
        });
}
