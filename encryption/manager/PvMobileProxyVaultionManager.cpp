/*
 * Passes most calls straight to a CPvMobileProxyVaultionEngine, whose work the agent's service
 * does over the XML-RPC transport. Initialize starts the client transport only when none is
 * running and records that it did so. Uninitialize logs out, shuts the engine down and stops that
 * transport only when the manager owns it. Calls that have no agent counterpart return fixed
 * results. QueryFilterDriverFileState only checks locally that the path opens.
 */
#include "encryption/manager/PvMobileProxyVaultionManager.h"

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/rtl/thread/GoTransaction.h"
#include "ZiVir/xmlrpc/GoInitXmlRpcEx.h"
#include "ZiVir/xmlrpc/base/GoThreadContextTable.h"
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"
#include "encryption/agent/UserVaultionSettings.h"
#include "encryption/agent/VmVaultionproServiceConnection.h"
#include "platform/FileDescriptor.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Passed as both thread-count arguments of the transaction subsystem.
constexpr int kTransactionThreads = 4;
constexpr char kProtocolVersion[] = "1.0";
constexpr char kProductVersion[] = "5.7.801.0";
// The same bit as FILE_ATTRIBUTE_DIRECTORY; it is tested against the caller's attributes.
constexpr DWORD kFileAttributeDirectory = 0x10;
// ERROR_BAD_FILE_TYPE: the driver's file-system object is no file.
constexpr DWORD kErrorBadFileType = 222;

bool IsTransportRunning()
{
    CGoRefPtr<CGoXmlRpcManager> manager;
    // Getting a manager reference successfully is what counts as a running transport.
    return SUCCEEDED(GoGetXmlRpcManagerRef(manager));
}

}  // namespace

bool IsVaultionproServicePresent() { return CVmVaultionproServiceConnection::DetectVaultionproService(); }

CPvMobileProxyVaultionManager::CPvMobileProxyVaultionManager(bool ownsTransport) : m_ownsTransport(ownsTransport) {}

CPvMobileProxyVaultionManager::~CPvMobileProxyVaultionManager() = default;

HRESULT CPvMobileProxyVaultionManager::Initialize()
{
    bool started = false;
    // A transport that was already running is reused and never marked as started here.
    if (!IsTransportRunning()) {
        const HRESULT hr = StartXmlRpcClient();
        if (FAILED(hr)) return hr;
        started = true;
    }
    const HRESULT hr = m_engine.Initialize();
    if (SUCCEEDED(hr)) {
        m_initialized = true;
        // The OR keeps an earlier start remembered when a repeated Initialize finds the transport
        // already running.
        m_startedTransport = m_startedTransport || started;
    } else if (started) {
        StopXmlRpcClient();
    }
    return hr;
}

void CPvMobileProxyVaultionManager::Uninitialize()
{
    if (!m_initialized) return;
    // Logout runs while the engine is still set up, before Uninitialize takes it down.
    m_engine.Logout();
    m_engine.Uninitialize();
    // Without ownership, a transport this manager started keeps running and m_startedTransport
    // stays set.
    if (m_ownsTransport && m_startedTransport) {
        StopXmlRpcClient();
        m_startedTransport = false;
    }
    m_initialized = false;
}

HRESULT CPvMobileProxyVaultionManager::StartXmlRpcClient()
{
    HRESULT hr = GoInitThreadContextTable();
    if (FAILED(hr)) return hr;
    hr = GoStartTransactionSubsystem(kTransactionThreads, kTransactionThreads, 0);
    // Each failure undoes the steps already done, the latest first.
    if (FAILED(hr)) {
        GoUninitThreadContextTable();
        return hr;
    }
    hr = GoInitXmlRpcEx(0, kProtocolVersion, kProductVersion, false);
    if (FAILED(hr)) {
        GoStopTransactionSubsystem();
        GoUninitThreadContextTable();
        return hr;
    }
    return S_OK;
}

void CPvMobileProxyVaultionManager::StopXmlRpcClient()
{
    // The transaction threads stop before the XML-RPC layer shuts down, and the thread-context
    // table goes last.
    GoStopTransactionSubsystem();
    GoShutdownXmlRpc();
    GoUninitThreadContextTable();
}

HRESULT CPvMobileProxyVaultionManager::SetPassword(std::string_view password, DWORD defaultKeyLength)
{
    return m_engine.Login(password, defaultKeyLength);
}

HRESULT CPvMobileProxyVaultionManager::SetDefaultKeyLength(DWORD) { return E_NOTIMPL; }

HRESULT CPvMobileProxyVaultionManager::GetFileVaultionState(const std::wstring& path, VaultionType& fileState,
                                                            VaultionType& userAccess)
{
    return m_engine.GetFileVaultionState(path, fileState, userAccess);
}

HRESULT CPvMobileProxyVaultionManager::DecryptFile(const std::wstring& path) { return m_engine.DecryptFile(path); }

HRESULT CPvMobileProxyVaultionManager::EncryptFile(const std::wstring& path, VaultionType types)
{
    return m_engine.EncryptFile(path, types);
}

HRESULT CPvMobileProxyVaultionManager::SetKeys(const CPvVpKeyTransportEntries&) { return S_OK; }

VaultionType CPvMobileProxyVaultionManager::GetAvailableVaultionTypes()
{
    UserVaultionSettings settings;
    GetUserVaultionSettings(settings);
    return settings.GetProductSettings(kProductVp).GetAllowedCts();
}

// Ignored; IsHideForced always reports false for this manager.
void CPvMobileProxyVaultionManager::SetHideForced(bool) {}

HRESULT CPvMobileProxyVaultionManager::GetFileAttributesHideForced(const std::string&, DWORD&)
{
    return static_cast<HRESULT>(0xFFFFFFFFu);
}

HRESULT CPvMobileProxyVaultionManager::GetPasswordTitle(const std::wstring& path, std::wstring& title, BOOL* sameTitle)
{
    // The caller's value goes in as the engine's input. The engine's answer is copied back as TRUE
    // or FALSE only when a pointer was given.
    bool same = sameTitle != nullptr && *sameTitle;
    const HRESULT hr = m_engine.GetPasswordTitle(path, title, same);
    if (sameTitle != nullptr) *sameTitle = same ? TRUE : FALSE;
    return hr;
}

HRESULT CPvMobileProxyVaultionManager::GetFolderVaultionState(const std::wstring& path,
                                                              VaultionType& folderVaultionState,
                                                              VaultionType& userState, LONG& folderState)
{
    return m_engine.GetFolderVaultionState(path, folderVaultionState, userState, folderState);
}

bool CPvMobileProxyVaultionManager::IsDeviceInBlackList(const std::wstring& path)
{
    bool inBlackList = false;
    // The call's HRESULT is dropped; inBlackList starts false, so a failed call answers false.
    m_engine.IsDeviceInBlackList(path, inBlackList);
    return inBlackList;
}

HRESULT CPvMobileProxyVaultionManager::DecryptFileWithPassword(const std::wstring& path, std::string_view password)
{
    return m_engine.DecryptFile(path, password);
}

HRESULT CPvMobileProxyVaultionManager::EncryptFileWithPassword(const std::wstring& path, VaultionType types,
                                                               std::string_view password)
{
    return m_engine.EncryptFile(path, types, password);
}

HRESULT CPvMobileProxyVaultionManager::TranslateFolders(const CVmFolderList& folders, VaultionType types)
{
    return m_engine.TranslateFolders(folders, types);
}

HRESULT CPvMobileProxyVaultionManager::TranslateFiles(const CVmFileAttributeList& files, VaultionType types)
{
    return m_engine.TranslateFiles(files, types);
}

HRESULT CPvMobileProxyVaultionManager::GetUserVaultionSettings(UserVaultionSettings& settings)
{
    return m_engine.GetUserVaultionSettings(settings);
}

HRESULT CPvMobileProxyVaultionManager::QueryFilterDriverFileState(const std::wstring& path, DWORD attributes,
                                                                  DWORD& first, DWORD& second)
{
    const std::string narrow = vmplat::WideToUtf8(path);
    // Never waiting for a FIFO's writer: the path may name anything a device
    // holds.
    const vmplat::UniqueFd file(::open(narrow.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
    // descriptor out of child processes.
    if (!file.Valid()) {
        const DWORD error = vmplat::Win32ErrorFromOpenErrno(errno, narrow);
        // An object that is not a file gets S_OK with both outputs set to 0 rather than an error.
        if (error == kErrorBadFileType) {
            first = 0;
            second = 0;
            return S_OK;
        }
        return HRESULT_FROM_WIN32(error);
    }
    // With the directory attribute the open takes a file or a folder alike;
    // without it a folder is refused, as an open without backup semantics is.
    struct stat info {};
    // fstat on the open descriptor checks the object that was opened, not a path that could name
    // something else by now.
    if (::fstat(file.Get(), &info) != 0) return HRESULT_FROM_WIN32(vmplat::Win32ErrorFromErrno(errno));
    // Example: a folder queried with attributes 0x10 goes on to the final result, while the same
    // folder with attributes 0x20 gives ERROR_ACCESS_DENIED.
    if (S_ISDIR(info.st_mode) && (attributes & kFileAttributeDirectory) == 0) {
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }
    // The driver's device control has no target on this system.
    return HRESULT_FROM_WIN32(ERROR_INVALID_FUNCTION);
}
