// The entry points of the directory client's three libraries that the
// directory-client loader (CNetwareLibrary.h) looks up, in the order it looks
// them up, with the types the suite calls them with. The entry points the
// suite's own operations use carry their argument types; those it only
// passes through take machine words, each argument passed unchanged.
#pragma once

#include <cstdint>
#include <type_traits>

using NWCCODE = std::int32_t;
using NWDSContextHandle = std::uint32_t;
using NWWord = std::uintptr_t;

// The client's request and reply buffers; only the client looks inside.
struct NWDSBuf;
using pBuf_T = NWDSBuf*;

// An octet-string attribute value (syntax 9) as the client hands it out.
struct Octet_String_T {
    // Number of bytes the data pointer covers. A reader bounds the value by this count.
    std::uint32_t length;
    // Points to the value's first byte. Together with length it gives the whole value.
    std::uint8_t* data;
};

// What every wrapper answers when its entry point is missing.
constexpr NWCCODE kNwEntryPointMissing = static_cast<NWCCODE>(0xFFFFFF01u);

// Directory context keys, buffer operations, read kinds and syntaxes.
constexpr int DCK_NAME_CONTEXT = 3;
// Buffer operation for NWDSInitBuf's std::uint32_t argument. It prepares a request buffer before
// attribute names are put into it.
constexpr std::uint32_t DSV_READ = 3;
// Read kind for NWDSRead's std::uint32_t argument. With it, the reply buffer holds attribute
// values that NWDSGetAttrCount, NWDSGetAttrName and NWDSGetAttrVal then walk.
constexpr std::uint32_t DS_ATTRIBUTE_VALUES = 1;
// The syntax number an attribute must report for its values to be read as Octet_String_T. It
// matches the syntax named in that struct's comment.
constexpr std::uint32_t SYN_OCTET_STRING = 9;

// Each X(name, signature) pairs an entry point with a plain function type, not a pointer type. A
// caller defines X to expand the list into fields, lookups or wrappers, so the three lists are the
// one place to add, remove or reorder an entry point. This list has 11 entries. An entry with
// NWWord arguments takes every argument as a machine word, so the compiler checks only the count
// and not the real types. Adding an entry also changes the 45 counted in the struct's comment.
#define VM_NETWARE_CALLS_ENTRY_POINTS(X)                                                               \
    X(NWCallsInit, NWCCODE(void*, void*))                                                              \
    X(NWAttachToFileServer, NWCCODE(NWWord, NWWord, NWWord))                                           \
    X(NWDetachFromFileServer, NWCCODE(NWWord))                                                         \
    X(NWGetActiveConnListByType, NWCCODE(NWWord, NWWord, NWWord, NWWord))                              \
    X(NWGetDefaultConnectionID, NWCCODE(NWWord))                                                       \
    X(NWGetConnectionInformation, NWCCODE(NWWord, NWWord, NWWord, NWWord, NWWord, NWWord))             \
    X(NWGetFileServerInformation,                                                                      \
      NWCCODE(NWWord, NWWord, NWWord, NWWord, NWWord, NWWord, NWWord, NWWord, NWWord, NWWord, NWWord)) \
    X(NWGetInetAddr, NWCCODE(NWWord, NWWord, NWWord))                                                  \
    X(NWGetObjectNamesBeginA, NWCCODE(NWWord, NWWord))                                                 \
    X(NWGetObjectNamesNextA, NWCCODE(NWWord, NWWord, NWWord))                                          \
    X(NWGetObjectNamesEndA, NWCCODE(NWWord))

// Holds 31 entries. From NWDSAllocBuf to NWDSRead, all but NWDSSetContext carry typed arguments,
// and the constants above feed NWDSInitBuf and NWDSRead. From NWIsDSServer on, each entry takes
// only NWWord arguments. NWDSCreateContext and NWIsDSAuthenticated take none.
#define VM_NETWARE_DS_ENTRY_POINTS(X)                                                                                \
    X(NWDSAllocBuf, NWCCODE(std::uint32_t, pBuf_T*))                                                                 \
    X(NWDSInitBuf, NWCCODE(NWDSContextHandle, std::uint32_t, pBuf_T))                                                \
    X(NWDSFreeBuf, NWCCODE(pBuf_T))                                                                                  \
    X(NWDSCreateContextHandle, NWCCODE(NWDSContextHandle*))                                                          \
    X(NWDSCreateContext, NWCCODE())                                                                                  \
    X(NWDSFreeContext, NWCCODE(NWDSContextHandle))                                                                   \
    X(NWDSGetContext, NWCCODE(NWDSContextHandle, int, void*))                                                        \
    X(NWDSSetContext, NWCCODE(NWWord, NWWord, NWWord))                                                               \
    X(NWIsDSAuthenticated, NWCCODE())                                                                                \
    X(NWDSWhoAmI, NWCCODE(NWDSContextHandle, char*))                                                                 \
    X(NWDSGetAttrCount, NWCCODE(NWDSContextHandle, pBuf_T, std::uint32_t*))                                          \
    X(NWDSGetAttrName, NWCCODE(NWDSContextHandle, pBuf_T, char*, std::uint32_t*, std::uint32_t*))                    \
    X(NWDSGetAttrVal, NWCCODE(NWDSContextHandle, pBuf_T, std::uint32_t, void*))                                      \
    X(NWDSPutAttrName, NWCCODE(NWDSContextHandle, pBuf_T, const char*))                                              \
    X(NWDSRead, NWCCODE(NWDSContextHandle, const char*, std::uint32_t, std::uint8_t, pBuf_T, std::int32_t*, pBuf_T)) \
    X(NWIsDSServer, NWCCODE(NWWord, NWWord))                                                                         \
    X(NWDSLogin, NWCCODE(NWWord, NWWord, NWWord, NWWord, NWWord))                                                    \
    X(NWDSLogout, NWCCODE(NWWord))                                                                                   \
    X(NWDSList, NWCCODE(NWWord, NWWord, NWWord, NWWord))                                                             \
    X(NWDSListContainers, NWCCODE(NWWord, NWWord, NWWord, NWWord))                                                   \
    X(NWDSListByClassAndName, NWCCODE(NWWord, NWWord, NWWord, NWWord, NWWord, NWWord))                               \
    X(NWDSGetObjectCount, NWCCODE(NWWord, NWWord, NWWord))                                                           \
    X(NWDSGetObjectName, NWCCODE(NWWord, NWWord, NWWord, NWWord, NWWord))                                            \
    X(NWDSAuthenticateConn, NWCCODE(NWWord, NWWord))                                                                 \
    X(NWDSMapIDToName, NWCCODE(NWWord, NWWord, NWWord, NWWord))                                                      \
    X(NWDSSearch,                                                                                                    \
      NWCCODE(NWWord, NWWord, NWWord, NWWord, NWWord, NWWord, NWWord, NWWord, NWWord, NWWord, NWWord, NWWord))       \
    X(NWDSAddFilterToken, NWCCODE(NWWord, NWWord, NWWord, NWWord))                                                   \
    X(NWDSAllocFilter, NWCCODE(NWWord))                                                                              \
    X(NWDSPutFilter, NWCCODE(NWWord, NWWord, NWWord, NWWord))                                                        \
    X(NWDSFreeFilter, NWCCODE(NWWord, NWWord))                                                                       \
    X(NWDSExtSyncSearch,                                                                                             \
      NWCCODE(NWWord, NWWord, NWWord, NWWord, NWWord, NWWord, NWWord, NWWord, NWWord, NWWord, NWWord, NWWord, NWWord))

// Holds 3 entries, each taking only NWWord arguments. With 11 and 31 in the other lists, they make
// the 45 fields of NetwareEntryPoints.
#define VM_NETWARE_CLX_ENTRY_POINTS(X)    \
    X(NWCLXInit, NWCCODE(NWWord, NWWord)) \
    X(NWCCLicenseConn, NWCCODE(NWWord))   \
    X(NWCCGetAllConnInfo, NWCCODE(NWWord, NWWord, NWWord))

// The 45 entry points; null until loaded.
struct NetwareEntryPoints {
// Turns each entry into a pointer field named after the entry point. For example, X(NWDSLogout,
// NWCCODE(NWWord)) gives NWCCODE (*NWDSLogout)(NWWord) = nullptr, and the null default is what
// marks an entry point as not loaded.
#define VM_NETWARE_ENTRY_FIELD(name, signature) std::add_pointer_t<signature> name = nullptr;
    // Fields follow the three lists in order, so reordering a list changes the struct's layout.
    // The macro is undefined right after so that no later expansion reuses it.
    VM_NETWARE_CALLS_ENTRY_POINTS(VM_NETWARE_ENTRY_FIELD)
    VM_NETWARE_DS_ENTRY_POINTS(VM_NETWARE_ENTRY_FIELD)
    VM_NETWARE_CLX_ENTRY_POINTS(VM_NETWARE_ENTRY_FIELD)
#undef VM_NETWARE_ENTRY_FIELD
};
