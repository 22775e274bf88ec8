// Security identifiers (SIDs) in Windows' binary layout, with their standard
// text form both ways ("S-1-5-32-544"). Callers hand SIDs around as raw
// buffers (PSID) that they size themselves, as on Windows, so the layout is
// kept: revision 1, the count of sub-authorities, the 48-bit identifier
// authority big-endian, then the 32-bit sub-authorities in host order.
//
// Linux accounts have no SIDs of their own. We name them as Samba does for
// Unix accounts: user S-1-22-1-<uid>, group S-1-22-2-<gid>. The well-known
// two-letter aliases of security descriptor texts ("BA", "SY", ...) are
// understood for the machine-local SIDs; domain-relative aliases are not,
// there being no domain.
#pragma once

#include "platform/WinTypes.h"

#include <sys/types.h>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

using PSID = void*;

constexpr BYTE SID_REVISION = 1;
constexpr BYTE SID_MAX_SUB_AUTHORITIES = 15;
constexpr DWORD SECURITY_MAX_SID_SIZE = 68;

// TRUE for a readable SID: revision 1 and at most 15 sub-authorities.
BOOL IsValidSid(PSID sid);
// The SID's size in bytes; 0 for an invalid one.
DWORD GetLengthSid(PSID sid);
// FALSE with ERROR_INVALID_SID for an invalid source and with
// ERROR_INSUFFICIENT_BUFFER when the destination is too small.
BOOL CopySid(DWORD destinationLength, PSID destination, PSID source);
BOOL EqualSid(PSID first, PSID second);

namespace vmplat {

// A SID held by value, in the binary layout above.
class Sid {
public:
    Sid() = default;
    Sid(std::uint64_t authority, std::initializer_list<DWORD> subAuthorities);

    // The text form "S-1-<authority>-<sub>..." (an authority of 2^32 or more
    // as "0x" and twelve hexadecimal digits) or a two-letter alias. False,
    // with ERROR_INVALID_SID as the last error, for anything else.
    static bool FromText(std::wstring_view text, Sid& out);
    // A copy of a binary SID; false (ERROR_INVALID_SID) when it is invalid.
    static bool FromBinary(const void* sid, Sid& out);
    static Sid ForUnixUser(uid_t uid);

    // The two-letter alias that stands for a machine-local well-known SID.
    // False (ERROR_NONE_MAPPED) for an unknown alias.
    static bool FromAlias(std::wstring_view alias, Sid& out);
    // The alias of this SID, or null when it has none.
    const wchar_t* Alias() const;

    std::wstring ToText() const;
    bool Empty() const { return m_bytes.empty(); }
    const BYTE* Data() const { return m_bytes.data(); }
    DWORD Size() const { return static_cast<DWORD>(m_bytes.size()); }
    PSID Get() { return m_bytes.data(); }

    friend bool operator==(const Sid&, const Sid&) = default;

private:
    std::vector<BYTE> m_bytes;
};

// The standard text of a binary SID; false (last error set) when it is not
// a valid SID.
bool SidToText(const void* sid, std::wstring& text);

// Equal texts when ASCII letters are compared ignoring case, as the tokens
// of SID and security descriptor texts are.
bool EqualsIgnoringAsciiCase(std::wstring_view first, std::wstring_view second);
// The pieces between the separators, empty ones included (so "a--b" has
// three).
std::vector<std::wstring_view> SplitText(std::wstring_view text, wchar_t separator);

}  // namespace vmplat
