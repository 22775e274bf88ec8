/*
 * Reaches the directory client's three libraries through a replaceable loader and keeps their
 * entry points in one table for the whole process. Load loads the libraries in order, resolves
 * every entry point, requires all of them, then initialises the client; Unload empties the table
 * before freeing the libraries. GetCurrentUserGuid opens a context, checks authentication, asks
 * for the user's name and hands it to ReadObjectGuid, which reads the GUID attribute and
 * hex-encodes its first readable value. Failures pass through Fail, and two guards release the
 * client's buffers and context on early returns.
 */
#include "common/CNetwareLibrary.h"

#include "ZiVir/rtl/text/GoHexString.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

#include <strings.h>
#include <cstdio>
#include <cstring>

namespace {

// The system's loader: the client does not exist here, and no library is
// searched for under its name.
class AbsentClientLoader final : public INetwareModuleLoader {
public:
    void* LoadModule(const char*) override
    {
        // Setting the last error lets LoadModule record this code through GetLastError and print
        // it in Load's failure text.
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    EntryPoint FindEntryPoint(void*, const char*) override { return nullptr; }
    void FreeModule(void*) override {}
};

AbsentClientLoader g_absentClient;
// Every object uses this one loader; it starts as the absent client and is swapped only by
// SetModuleLoaderForTest.
INetwareModuleLoader* g_loader = &g_absentClient;

constexpr std::size_t kErrorTextChars = 255;
constexpr std::uint32_t kBufferBytes = 4096;
constexpr std::size_t kNameBufferBytes = 514;
constexpr std::size_t kAttributeNameBytes = 257;
constexpr std::size_t kAttributeValueBytes = 4096;

// Indexed by the Module enumeration, so kModuleNames[kCalls] is calwin32.dll, [kDirectory]
// netwin32.dll and [kClx] clxwin32.dll.
const char* const kModuleNames[] = {"calwin32.dll", "netwin32.dll", "clxwin32.dll"};

// The module's entry point of that name, typed as the caller keeps it.
template <class EntryPoint>
void LookUp(void* module, EntryPoint& entryPoint, const char* name)
{
    // A name the loader cannot find leaves the entry null, which CallEntryPoint turns into
    // kNwEntryPointMissing instead of a call.
    entryPoint = reinterpret_cast<EntryPoint>(g_loader->FindEntryPoint(module, name));
}

// Frees the client's buffers on every path after they were allocated.
class ClientBuffers {
public:
    explicit ClientBuffers(const CNetwareLibrary& library) : m_library(library) {}
    // Frees only the buffers that were allocated; it holds the library by reference, so it must
    // not outlive it.
    ~ClientBuffers()
    {
        if (request != nullptr) m_library.NWDSFreeBuf(request);
        if (reply != nullptr) m_library.NWDSFreeBuf(reply);
    }
    ClientBuffers(const ClientBuffers&) = delete;
    ClientBuffers& operator=(const ClientBuffers&) = delete;

    pBuf_T request = nullptr;
    pBuf_T reply = nullptr;

private:
    const CNetwareLibrary& m_library;
};

// Frees a directory context on the paths that end early; the normal path
// frees it itself to see the result.
class ContextGuard {
public:
    ContextGuard(const CNetwareLibrary& library, NWDSContextHandle context) : m_library(library), m_context(context) {}
    ~ContextGuard()
    {
        if (m_held) m_library.NWDSFreeContext(m_context);
    }
    ContextGuard(const ContextGuard&) = delete;
    ContextGuard& operator=(const ContextGuard&) = delete;

    // Clears the flag before freeing, so the destructor never frees the context a second time,
    // even when this free reports an error.
    NWCCODE Free()
    {
        m_held = false;
        return m_library.NWDSFreeContext(m_context);
    }

private:
    const CNetwareLibrary& m_library;
    NWDSContextHandle m_context;
    bool m_held = true;
};

}  // namespace

CNetwareLibrary::~CNetwareLibrary() = default;

NetwareEntryPoints& CNetwareLibrary::EntryPoints()
{
    // A function-local static: one table per process, built on first use, which is why unloading
    // through any object affects all of them.
    static NetwareEntryPoints entryPoints;
    return entryPoints;
}

void CNetwareLibrary::SetModuleLoaderForTest(INetwareModuleLoader* loader)
{
    // Null falls back to the absent client, so g_loader is never null.
    g_loader = loader != nullptr ? loader : &g_absentClient;
}

void CNetwareLibrary::SetErrorText(const char* format, DWORD code, const char* name)
{
    char text[kErrorTextChars + 1];
    if (name != nullptr) {
        // The format must match the arguments: one unsigned for the code and, only when a name is
        // given, one %s for it; code 5 with "error = 0x%08X" gives "error = 0x00000005".
        std::snprintf(text, sizeof text, format, static_cast<unsigned>(code), name);
    } else {
        std::snprintf(text, sizeof text, format, static_cast<unsigned>(code));
    }
    m_errorText = vmplat::Utf8ToWide(text);
    if (m_errorText.size() > kErrorTextChars) m_errorText.resize(kErrorTextChars);
}

bool CNetwareLibrary::Fail(DWORD code, const char* format, const char* name)
{
    m_lastError = code;
    SetErrorText(format, code, name);
    return false;
}

bool CNetwareLibrary::LoadModule(Module module, const char* name, const char* failureFormat)
{
    // A library this object loaded before is not loaded a second time.
    if (m_modules[module] != nullptr) return true;
    m_modules[module] = g_loader->LoadModule(name);
    // GetLastError is read straight after the loader call, before anything else can change the
    // thread's last error.
    if (m_modules[module] == nullptr) return Fail(GetLastError(), failureFormat);
    return true;
}

void CNetwareLibrary::LookUpEntryPoints()
{
    NetwareEntryPoints& entryPoints = EntryPoints();
// Each list macro expands the given macro once per entry point, so every entry is looked up in the
// library of its own list.
#define VM_NETWARE_CALLS(name, signature) LookUp(m_modules[kCalls], entryPoints.name, #name);
#define VM_NETWARE_DS(name, signature) LookUp(m_modules[kDirectory], entryPoints.name, #name);
#define VM_NETWARE_CLX(name, signature) LookUp(m_modules[kClx], entryPoints.name, #name);
    VM_NETWARE_CALLS_ENTRY_POINTS(VM_NETWARE_CALLS)
    VM_NETWARE_DS_ENTRY_POINTS(VM_NETWARE_DS)
    VM_NETWARE_CLX_ENTRY_POINTS(VM_NETWARE_CLX)
#undef VM_NETWARE_CALLS
#undef VM_NETWARE_DS
#undef VM_NETWARE_CLX
}

bool CNetwareLibrary::Load()
{
    // Short-circuit: the first library that fails to load ends Load, and the later ones are not
    // tried.
    if (!LoadModule(kCalls, kModuleNames[kCalls], "Can not load Novell library calwin32.dll, error = 0x%08X") ||
        !LoadModule(kDirectory, kModuleNames[kDirectory], "Can not load Novell library netwin32.dll, error = 0x%08X") ||
        !LoadModule(kClx, kModuleNames[kClx], "Can not load Novell library clxwin32.dll, error = 0x%X"))
        return false;
    LookUpEntryPoints();

    bool complete = true;
    const NetwareEntryPoints& entryPoints = EntryPoints();
#define VM_NETWARE_CHECK(name, signature) complete = complete && entryPoints.name != nullptr;
    VM_NETWARE_CALLS_ENTRY_POINTS(VM_NETWARE_CHECK)
    VM_NETWARE_DS_ENTRY_POINTS(VM_NETWARE_CHECK)
    VM_NETWARE_CLX_ENTRY_POINTS(VM_NETWARE_CHECK)
#undef VM_NETWARE_CHECK
    if (!complete)
        return Fail(GetLastError(), "Not all functions could be loaded from Novell libraries, error = 0x%08X");

    // Set before NWCallsInit, so a failed initialisation still leaves IsLoaded true and the
    // libraries loaded.
    m_loaded = true;
    const NWCCODE result = NWCallsInit(nullptr, nullptr);
    if (result != 0) return Fail(static_cast<DWORD>(result), "NWCallsInit failed, error = 0x%08X");
    return true;
}

void CNetwareLibrary::Unload()
{
    // The table is emptied before the libraries are freed, so wrappers answer kNwEntryPointMissing
    // instead of calling into freed code.
    EntryPoints() = NetwareEntryPoints{};
    for (void*& module : m_modules) {
        if (module != nullptr) g_loader->FreeModule(module);
        // Resetting each slot lets a later Load load the library again instead of skipping it.
        module = nullptr;
    }
    m_loaded = false;
}

bool CNetwareLibrary::GetCurrentUserGuid(std::string& userName, std::string& guidText)
{
    if (!m_loaded) {
        // Set without Fail, so GetErrorCode still returns the previous failure's code; the same
        // holds for the authentication check below.
        m_errorText = L"Novell libraries were not loaded properly.";
        return false;
    }
    NWDSContextHandle context = 0;
    if (const NWCCODE result = NWDSCreateContextHandle(&context))
        return Fail(static_cast<DWORD>(result), "NWDSCreateContextHandle returned 0x%08X");
    // Created only after the context exists, so a failed NWDSCreateContextHandle leaves nothing to
    // free.
    ContextGuard guard(*this, context);

    char nameContext[kNameBufferBytes] = {};
    if (const NWCCODE result = NWDSGetContext(context, DCK_NAME_CONTEXT, nameContext))
        return Fail(static_cast<DWORD>(result), "NWDSGetContext returned 0x%08X");
    if (NWIsDSAuthenticated() == 0) {
        m_errorText = L"User is not authenticated in eDirectory.";
        return false;
    }
    char name[kNameBufferBytes] = {};
    if (const NWCCODE result = NWDSWhoAmI(context, name))
        return Fail(static_cast<DWORD>(result), "NWDSWhoAmI returned 0x%08X");
    name[kNameBufferBytes - 1] = '\0';
    userName = name;

    // On failure the guard frees the context; on success it is freed explicitly so a failing free
    // is reported.
    if (!ReadObjectGuid(context, name, guidText)) return false;
    if (const NWCCODE result = guard.Free()) return Fail(static_cast<DWORD>(result), "NWDSFreeContext returned 0x%08X");
    return true;
}

bool CNetwareLibrary::ReadObjectGuid(NWDSContextHandle context, const char* objectName, std::string& guidText)
{
    ClientBuffers buffers(*this);
    // Each buffer goes straight into ClientBuffers, so every later return frees what was
    // allocated.
    if (const NWCCODE result = NWDSAllocBuf(kBufferBytes, &buffers.request))
        return Fail(static_cast<DWORD>(result), "NWDSAllocBuf failed, error = 0x%08X");
    if (const NWCCODE result = NWDSInitBuf(context, DSV_READ, buffers.request))
        return Fail(static_cast<DWORD>(result), "NWDSInitBuf failed, error = 0x%08X");
    if (const NWCCODE result = NWDSAllocBuf(kBufferBytes, &buffers.reply))
        return Fail(static_cast<DWORD>(result), "NWDSAllocBuf returned 0x%08X");
    if (const NWCCODE result = NWDSPutAttrName(context, buffers.request, "GUID"))
        return Fail(static_cast<DWORD>(result), "NWDSPutAttrName failed, error = 0x%08X");
    std::int32_t iteration = -1;
    // Only the GUID attribute named in the request is asked for; the object's name goes into the
    // failure text through %s.
    if (const NWCCODE result = NWDSRead(context, objectName, DS_ATTRIBUTE_VALUES, std::uint8_t{0}, buffers.request,
                                        &iteration, buffers.reply))
        return Fail(static_cast<DWORD>(result), "NWDSRead returned 0x%08X. Can't read object %s", objectName);
    std::uint32_t count = 0;
    if (const NWCCODE result = NWDSGetAttrCount(context, buffers.reply, &count))
        return Fail(static_cast<DWORD>(result), "NWDSGetAttrCount returned 0x%08X");

    std::uint32_t valueCount = 0;
    std::uint32_t syntax = 0;
    bool found = false;
    // Stops at the first attribute named GUID in any letter case with octet-string syntax;
    // valueCount and syntax then belong to that attribute.
    for (std::uint32_t i = 0; i < count && !found; ++i) {
        char attribute[kAttributeNameBytes] = {};
        if (const NWCCODE result = NWDSGetAttrName(context, buffers.reply, attribute, &valueCount, &syntax))
            return Fail(static_cast<DWORD>(result), "NWDSGetAttrName returned 0x%08X");
        attribute[kAttributeNameBytes - 1] = '\0';
        found = syntax == SYN_OCTET_STRING && ::strcasecmp(attribute, "GUID") == 0;
    }
    // A missing attribute is not a failure: true is returned with guidText unchanged.
    if (!found) return true;

    for (std::uint32_t i = 0; i < valueCount; ++i) {
        // The client writes the record and its octets into the buffer.
        alignas(Octet_String_T) std::uint8_t value[kAttributeValueBytes] = {};
        if (const NWCCODE result = NWDSGetAttrVal(context, buffers.reply, syntax, value)) {
            // A value that cannot be read is recorded and the next one tried; if none can be read
            // the method still returns true, with the last failure kept.
            Fail(static_cast<DWORD>(result), "NWDSGetAttrVal returned 0x%08X");
            continue;
        }
        const auto* octets = reinterpret_cast<const Octet_String_T*>(value);
        // The first readable value wins; a 16-octet GUID gives 32 hexadecimal digits.
        BinaryToHexString(guidText, octets->data, octets->length);
        break;
    }
    return true;
}

bool CNetwareLibrary::UpdateMapValue(const std::wstring& key, int value)
{
    const auto it = m_map.find(key);
    // A missing key counts as 0 without being inserted: a new key set to 0 returns false and
    // stores nothing, set to 5 stores it and returns true, and 5 again returns false.
    if ((it == m_map.end() ? 0 : it->second) == value) return false;
    m_map[key] = value;
    return true;
}
