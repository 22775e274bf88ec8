// Windows' vocabulary of fixed-size types and result codes, as the rest of the
// program speaks it. Sizes are the 32-bit Windows ones, whatever the host.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using INT = std::int32_t;
using BOOL = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using DWORDLONG = std::uint64_t;
using HRESULT = std::int32_t;
using ALG_ID = std::uint32_t;
using LPVOID = void*;
using LPCVOID = const void*;
using HANDLE = void*;
using LANGID = WORD;
using LCID = DWORD;

#ifndef TRUE
// The guards let a definition made by an earlier header stand. BOOL results hold these int32
// values, 1 and 0.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr DWORD INFINITE = 0xFFFFFFFFu;
// WAIT_FAILED has the same bit pattern as INFINITE. The value therefore reads as a timeout when
// passed in and as a failure when returned.
constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
constexpr DWORD WAIT_ABANDONED = 0x00000080u;
constexpr DWORD WAIT_TIMEOUT = 0x00000102u;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// Standard access rights the object-specific rights are built from.
constexpr DWORD DELETE = 0x00010000u;
constexpr DWORD READ_CONTROL = 0x00020000u;
constexpr DWORD WRITE_DAC = 0x00040000u;
constexpr DWORD WRITE_OWNER = 0x00080000u;
// Reading and writing each need only READ_CONTROL. STANDARD_RIGHTS_ALL is DELETE, READ_CONTROL,
// WRITE_DAC and WRITE_OWNER (0x000F0000) plus bit 0x00100000, which has no name here.
constexpr DWORD STANDARD_RIGHTS_READ = READ_CONTROL;
constexpr DWORD STANDARD_RIGHTS_WRITE = READ_CONTROL;
constexpr DWORD STANDARD_RIGHTS_ALL = 0x001F0000u;

// HRESULT values are built from their unsigned bit pattern.
constexpr HRESULT MakeHResult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

// Every E_ code has the top bit set. MakeHResult turns it into a negative int32, since conversion
// is modular in C++20: 0x80004005 becomes -2147467259, which FAILED detects by its sign.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
// E_ACCESSDENIED, E_HANDLE, E_OUTOFMEMORY and E_INVALIDARG equal HRESULT_FROM_WIN32 of errors 5,
// 6, 14 and 87. Each carries facility 7 in bits 16 and up and the Win32 number in the low 16 bits.
constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);
constexpr HRESULT E_HANDLE = MakeHResult(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);

// Only the sign is tested, so S_FALSE (1) counts as success just as S_OK does.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr std::uint32_t FACILITY_WIN32 = 7;

// Win32 error number -> HRESULT; 0 and values already carrying a severity stay.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error)
{
    // The value is cast to signed first. 0 stays S_OK, and a value with the top bit set is already
    // negative, so it passes unchanged. Otherwise the low 16 bits are kept under facility 7 and
    // the failure bit: 87 becomes 0x80070057, and WSAEINTR 10004 (0x2714) becomes 0x80072714.
    return static_cast<HRESULT>(error) <= 0 ? static_cast<HRESULT>(error)
                                            : MakeHResult((error & 0x0000FFFFu) | (FACILITY_WIN32 << 16) | 0x80000000u);
}

// These undo HRESULT_FROM_WIN32: E_INVALIDARG yields code 87 and facility 7. The facility mask
// covers 13 bits, 16 through 28, so the severity bit and the two bits below it are dropped.
constexpr DWORD HRESULT_CODE(HRESULT hr) { return static_cast<DWORD>(hr) & 0xFFFFu; }
constexpr DWORD HRESULT_FACILITY(HRESULT hr) { return (static_cast<DWORD>(hr) >> 16) & 0x1FFFu; }

// The Win32 error numbers the program acts on.
constexpr DWORD ERROR_SUCCESS = 0;
// Each constant must keep its Win32 number, but the list is not in numeric order;
// ERROR_INVALID_ACCESS (12), for example, appears near the end.
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_CRC = 23;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_LOCK_VIOLATION = 33;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_BAD_NETPATH = 53;
constexpr DWORD ERROR_NETWORK_ACCESS_DENIED = 65;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_OPEN_FAILED = 110;
constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_BAD_PATHNAME = 161;
constexpr DWORD ERROR_BUSY = 170;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_BAD_PIPE = 230;
constexpr DWORD ERROR_PIPE_BUSY = 231;
constexpr DWORD ERROR_NO_DATA = 232;
constexpr DWORD ERROR_PIPE_NOT_CONNECTED = 233;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;
constexpr DWORD ERROR_IO_INCOMPLETE = 996;
constexpr DWORD ERROR_IO_PENDING = 997;
constexpr DWORD ERROR_NOACCESS = 998;
constexpr DWORD ERROR_BADKEY = 1010;
constexpr DWORD ERROR_CANTOPEN = 1011;
constexpr DWORD ERROR_CANTREAD = 1012;
constexpr DWORD ERROR_CANTWRITE = 1013;
constexpr DWORD ERROR_KEY_DELETED = 1018;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_NOT_FOUND = 1168;
constexpr DWORD ERROR_CANCELLED = 1223;
constexpr DWORD ERROR_CONNECTION_REFUSED = 1225;
constexpr DWORD ERROR_UNKNOWN_REVISION = 1305;
constexpr DWORD ERROR_CONNECTION_ABORTED = 1236;
constexpr DWORD ERROR_PRIVILEGE_NOT_HELD = 1314;
constexpr DWORD ERROR_NONE_MAPPED = 1332;
constexpr DWORD ERROR_INVALID_SID = 1337;
constexpr DWORD ERROR_INVALID_SECURITY_DESCR = 1338;
constexpr DWORD ERROR_INVALID_ACCESS = 12;
constexpr DWORD ERROR_TIMEOUT = 1460;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;
// Socket errors start at 10004 and resolver errors at 11001. All stay below 0x10000, so
// HRESULT_FROM_WIN32 keeps them whole.
constexpr DWORD WSAEINTR = 10004;
constexpr DWORD WSAEBADF = 10009;
constexpr DWORD WSAEINVAL = 10022;
constexpr DWORD WSAEMFILE = 10024;
constexpr DWORD WSAEWOULDBLOCK = 10035;
constexpr DWORD WSAEINPROGRESS = 10036;
constexpr DWORD WSAENOTSOCK = 10038;
constexpr DWORD WSAEAFNOSUPPORT = 10047;
constexpr DWORD WSAEADDRINUSE = 10048;
constexpr DWORD WSAEADDRNOTAVAIL = 10049;
constexpr DWORD WSAENETUNREACH = 10051;
constexpr DWORD WSAECONNABORTED = 10053;
constexpr DWORD WSAECONNRESET = 10054;
constexpr DWORD WSAENOBUFS = 10055;
constexpr DWORD WSAENOTCONN = 10057;
constexpr DWORD WSAETIMEDOUT = 10060;
constexpr DWORD WSAECONNREFUSED = 10061;
constexpr DWORD WSAEHOSTUNREACH = 10065;
constexpr DWORD WSAHOST_NOT_FOUND = 11001;
constexpr DWORD WSATRY_AGAIN = 11002;
constexpr DWORD WSANO_RECOVERY = 11003;

// Structured exception codes of the processor faults the fault handler turns
// into exceptions.
constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
// These are DWORD exception codes for EXCEPTION_RECORD::ExceptionCode, not HRESULTs. Each has 0xC
// in its top four bits.
constexpr DWORD EXCEPTION_IN_PAGE_ERROR = 0xC0000006u;
constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr DWORD EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008Eu;
constexpr DWORD EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u;
constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr DWORD EXCEPTION_INT_OVERFLOW = 0xC0000095u;
constexpr DWORD EXCEPTION_PRIV_INSTRUCTION = 0xC0000096u;
constexpr DWORD EXCEPTION_STACK_OVERFLOW = 0xC00000FDu;

// What a fault leaves for its handlers: the record and the processor context
// (the signal's ucontext_t), valid only while the fault is being handled.
struct EXCEPTION_RECORD {
    DWORD ExceptionCode = 0;
    DWORD ExceptionFlags = 0;
    EXCEPTION_RECORD* ExceptionRecord = nullptr;
    void* ExceptionAddress = nullptr;
    DWORD NumberParameters = 0;
    std::uintptr_t ExceptionInformation[15] = {};
    int Signal = 0;      // the POSIX signal that raised it
    int SignalCode = 0;  // its si_code
};

struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord = nullptr;
    void* ContextRecord = nullptr;  // ucontext_t*
};

// Records with Windows' layout. They are stored in files and sent to peers as
// they are, so neither fields nor their order may change.

// A 32-bit and two 16-bit numbers, then eight bytes.
struct GUID {
    // The fields lie in declaration order with no padding, 4 + 2 + 2 + 8 = 16 bytes, as the check
    // below confirms. Data1 to Data3 are stored in host byte order, and Data4 as raw bytes.
    DWORD Data1 = 0;
    WORD Data2 = 0;
    WORD Data3 = 0;
    BYTE Data4[8] = {};

    // The defaulted equality compares the members in order, and Data4 byte by byte.
    friend bool operator==(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16);

struct RECT {
    // Equality compares all four edges, so two empty rectangles at different places are not equal.
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    friend bool operator==(const RECT&, const RECT&) = default;
};
static_assert(sizeof(RECT) == 16);

struct LUID {
    // The low part is unsigned and the high part signed; equality compares both.
    DWORD LowPart = 0;
    LONG HighPart = 0;
    friend bool operator==(const LUID&, const LUID&) = default;
};
static_assert(sizeof(LUID) == 8);

union LARGE_INTEGER {
    struct {
        // The struct overlays QuadPart's eight bytes with LowPart first. LowPart is therefore
        // QuadPart's low half only on a little-endian host.
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
static_assert(sizeof(LARGE_INTEGER) == 8);

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};
static_assert(sizeof(ULARGE_INTEGER) == 8);

// A counted UTF-16 string: lengths in bytes, the characters need not end
// with a NUL.
struct UNICODE_STRING {
    // Both lengths count bytes, not char16_t units: a 5-character string has Length 10. A WORD
    // caps either length at 65535 bytes.
    WORD Length = 0;
    WORD MaximumLength = 0;
    char16_t* Buffer = nullptr;
};

constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
// 0xFFFF, the largest WORD, marks an architecture none of the values above names.
constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

// The part of the system information record the program reads.
struct SYSTEM_INFO {
    // Unlike the records above, this one is not tied to Windows' layout: it has only these three
    // fields and no size check.
    WORD wProcessorArchitecture = 0;
    DWORD dwPageSize = 0;
    DWORD dwNumberOfProcessors = 0;
};
