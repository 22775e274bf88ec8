// The directory-client loader: reaches the directory client's three
// libraries (calwin32.dll, netwin32.dll, clxwin32.dll) at run time without
// linking against them, wraps each entry point in a method that fails softly
// when the entry point is missing, and offers one composed operation: the
// directory GUID of the user logged in to the directory. The secure-erase
// settings take that GUID as the user's identity, else the SID of the
// process token.
//
// The directory client does not exist on Linux: the system's loader finds
// none of its libraries (ERROR_MOD_NOT_FOUND) without searching for them, so
// Load fails naming calwin32.dll and every wrapper answers
// kNwEntryPointMissing. Tests put a loader of their own in its place to run
// the composed operations over stand-ins.
//
// The entry points are shared by all objects: unloading through one object
// unloads for every other. Meant for one thread at a time.
#pragma once

#include "common/NetwareEntryPoints.h"
#include "platform/WinTypes.h"

#include <map>
#include <string>

// Where the client's libraries and entry points come from.
class INetwareModuleLoader {
public:
    using EntryPoint = void (*)();

    virtual ~INetwareModuleLoader() = default;
    // The loaded library, or null with the thread's last error set.
    virtual void* LoadModule(const char* name) = 0;
    // The entry point, or null.
    virtual EntryPoint FindEntryPoint(void* module, const char* name) = 0;
    virtual void FreeModule(void* module) = 0;
};

class CNetwareLibrary {
public:
    CNetwareLibrary() = default;
    // Leaves the libraries loaded: the caller that loads is the one that
    // unloads.
    virtual ~CNetwareLibrary();
    CNetwareLibrary(const CNetwareLibrary&) = delete;
    CNetwareLibrary& operator=(const CNetwareLibrary&) = delete;

    // Loads the libraries and their 45 entry points and initialises the
    // client. False, with the code and text of the failure kept, when a
    // library or an entry point is missing or the initialisation fails;
    // libraries loaded before a failure stay loaded until Unload.
    bool Load();
    // Forgets every entry point and frees the libraries.
    void Unload();

    // The user's distinguished name and the GUID of the user's directory
    // object as 32 upper-case hexadecimal digits (left as it was when the
    // object has no GUID). False, with the code and text kept, when the
    // libraries are not loaded, a call fails or the user is not
    // authenticated in the directory.
    bool GetCurrentUserGuid(std::string& userName, std::string& guidText);
    bool ReadObjectGuid(NWDSContextHandle context, const char* objectName, std::string& guidText);

    // False when the map already holds the value for the key (a missing key
    // holding 0); otherwise stores it and returns true.
    bool UpdateMapValue(const std::wstring& key, int value);

    DWORD GetErrorCode() const { return m_lastError; }
    const std::wstring& GetErrorText() const { return m_errorText; }
    bool IsLoaded() const { return m_loaded; }

    // One wrapper per entry point, carrying its name: calls it and returns
    // its result, or kNwEntryPointMissing without calling anything.
#define VM_NETWARE_WRAPPER(name, signature)                 \
    template <class... Args>                                \
    NWCCODE name(Args... args) const                        \
    {                                                       \
        return CallEntryPoint(EntryPoints().name, args...); \
    }
    VM_NETWARE_CALLS_ENTRY_POINTS(VM_NETWARE_WRAPPER)
    VM_NETWARE_DS_ENTRY_POINTS(VM_NETWARE_WRAPPER)
    VM_NETWARE_CLX_ENTRY_POINTS(VM_NETWARE_WRAPPER)
#undef VM_NETWARE_WRAPPER

    // Puts a loader in place of the system's (tests); null restores it.
    static void SetModuleLoaderForTest(INetwareModuleLoader* loader);

private:
    enum Module { kCalls, kDirectory, kClx, kModuleCount };

    static NetwareEntryPoints& EntryPoints();

    template <class Function, class... Args>
    static NWCCODE CallEntryPoint(Function* function, Args... args)
    {
        return function != nullptr ? static_cast<NWCCODE>(function(args...)) : kNwEntryPointMissing;
    }

    bool LoadModule(Module module, const char* name, const char* failureFormat);
    void LookUpEntryPoints();
    // Keeps the code and the text, formatted with the code (and the name).
    bool Fail(DWORD code, const char* format, const char* name = nullptr);
    void SetErrorText(const char* format, DWORD code, const char* name);

    DWORD m_lastError = 0;
    std::wstring m_errorText;
    std::map<std::wstring, int> m_map;
    void* m_modules[kModuleCount] = {};
    bool m_loaded = false;
};
