/*
 * Holds a SID in its binary layout and converts it from and to text and aliases, alongside the
 * Win32 SID functions. The 8-byte header is a revision byte, a count byte and a 6-byte big-endian
 * authority, followed by 4-byte sub-authorities in host byte order. FromText builds that layout
 * piece by piece. ToText and SidToText read it back. Alias works through the text form.
 */
#include "platform/Sid.h"

#include "platform/WinError.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

namespace vmplat {
namespace {

// Revision byte, sub-authority count, then a 6-byte authority.
constexpr std::size_t kHeaderSize = 8;
// The authority fills 6 bytes, so it is at most 48 bits.
constexpr std::uint64_t kMaxAuthority = (std::uint64_t{1} << 48) - 1;

struct SidAlias {
    const wchar_t* alias;
    const wchar_t* text;
};

// The machine-local well-known SIDs that have an alias.
constexpr SidAlias kAliases[] = {
    {L"WD", L"S-1-1-0"},      {L"CO", L"S-1-3-0"},      {L"CG", L"S-1-3-1"},      {L"OW", L"S-1-3-4"},
    {L"NU", L"S-1-5-2"},      {L"IU", L"S-1-5-4"},      {L"SU", L"S-1-5-6"},      {L"AN", L"S-1-5-7"},
    {L"PS", L"S-1-5-10"},     {L"AU", L"S-1-5-11"},     {L"RC", L"S-1-5-12"},     {L"SY", L"S-1-5-18"},
    {L"LS", L"S-1-5-19"},     {L"NS", L"S-1-5-20"},     {L"WR", L"S-1-5-33"},     {L"BA", L"S-1-5-32-544"},
    {L"BU", L"S-1-5-32-545"}, {L"BG", L"S-1-5-32-546"}, {L"PU", L"S-1-5-32-547"}, {L"AO", L"S-1-5-32-548"},
    {L"SO", L"S-1-5-32-549"}, {L"PO", L"S-1-5-32-550"}, {L"BO", L"S-1-5-32-551"}, {L"RE", L"S-1-5-32-552"},
    {L"RU", L"S-1-5-32-554"}, {L"RD", L"S-1-5-32-555"}, {L"NO", L"S-1-5-32-556"}, {L"MU", L"S-1-5-32-558"},
    {L"LU", L"S-1-5-32-559"}, {L"IS", L"S-1-5-32-568"}, {L"AC", L"S-1-15-2-1"},   {L"LW", L"S-1-16-4096"},
    {L"ME", L"S-1-16-8192"},  {L"MP", L"S-1-16-8448"},  {L"HI", L"S-1-16-12288"}, {L"SI", L"S-1-16-16384"},
};

// A whole unsigned number of the text up to max, or nothing.
std::optional<std::uint64_t> ReadSidNumber(std::wstring_view text, std::uint64_t max)
{
    // Only a prefix with digits after it switches to hexadecimal; FromText then rejects the prefix
    // for sub-authorities.
    int base = 10;
    if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // More than 20 digits fail at once; smaller overflows are caught by the digit check below.
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (const wchar_t c : text) {
        unsigned digit = 0;
        if (c >= L'0' && c <= L'9') {
            digit = static_cast<unsigned>(c - L'0');
        } else if (base == 16 && c >= L'a' && c <= L'f') {
            digit = static_cast<unsigned>(c - L'a' + 10);
        } else if (base == 16 && c >= L'A' && c <= L'F') {
            digit = static_cast<unsigned>(c - L'A' + 10);
        } else {
            return std::nullopt;
        }
        // Overflow is checked before multiplying. With max = UINT32_MAX, "4294967295" passes,
        // since 429496729 is not above (4294967295 - 5) / 10 = 429496729, while "4294967296" fails
        // at its last digit, since 429496729 > 429496728.
        if (value > (max - digit) / static_cast<unsigned>(base)) return std::nullopt;
        value = value * static_cast<unsigned>(base) + digit;
    }
    return value;
}

const BYTE* AsBytes(const void* sid) { return static_cast<const BYTE*>(sid); }

bool IsValidBinary(const void* sid)
{
    // Only the revision and count bytes are checked; the caller must supply at least BinarySize
    // bytes.
    return sid != nullptr && AsBytes(sid)[0] == SID_REVISION && AsBytes(sid)[1] <= SID_MAX_SUB_AUTHORITIES;
}

// The size comes from the count byte: for example, 2 sub-authorities give 8 + 8 = 16 bytes.
std::size_t BinarySize(const void* sid) { return kHeaderSize + 4u * AsBytes(sid)[1]; }

}  // namespace

Sid::Sid(std::uint64_t authority, std::initializer_list<DWORD> subAuthorities)
{
    m_bytes.assign(kHeaderSize + 4 * subAuthorities.size(), 0);
    m_bytes[0] = SID_REVISION;
    m_bytes[1] = static_cast<BYTE>(subAuthorities.size());
    // The authority is stored big-endian: byte 2 receives its highest 8 of 48 bits.
    for (int i = 0; i < 6; ++i) m_bytes[2 + i] = static_cast<BYTE>(authority >> (8 * (5 - i)));
    std::size_t at = kHeaderSize;
    for (const DWORD sub : subAuthorities) {
        // Sub-authorities are copied in host byte order, as SidToText reads them back.
        std::memcpy(&m_bytes[at], &sub, 4);
        at += 4;
    }
}

bool Sid::FromText(std::wstring_view text, Sid& out)
{
    // Two-letter text is an alias; FailWith is then called with ERROR_INVALID_SID, after the call
    // FromAlias made with ERROR_NONE_MAPPED.
    if (text.size() == 2) return FromAlias(text, out) || FailWith(ERROR_INVALID_SID);
    if (text.size() < 4 || (text[0] != L'S' && text[0] != L's') || text[1] != L'-') return FailWith(ERROR_INVALID_SID);
    text.remove_prefix(2);

    const std::vector<std::wstring_view> parts = SplitText(text, L'-');
    // Revision, authority, then at most 15 sub-authorities.
    if (parts.size() < 2 || parts.size() > 2u + SID_MAX_SUB_AUTHORITIES) return FailWith(ERROR_INVALID_SID);
    const auto authority = ReadSidNumber(parts[1], kMaxAuthority);
    // The revision must be written exactly as "1", and the authority may be decimal or "0x"
    // hexadecimal.
    if (parts[0] != L"1" || !authority) return FailWith(ERROR_INVALID_SID);

    Sid sid(*authority, {});
    for (std::size_t i = 2; i < parts.size(); ++i) {
        const auto sub = ReadSidNumber(parts[i], UINT32_MAX);
        if (!sub || parts[i].starts_with(L"0x") || parts[i].starts_with(L"0X")) return FailWith(ERROR_INVALID_SID);
        const auto value = static_cast<DWORD>(*sub);
        const BYTE* bytes = reinterpret_cast<const BYTE*>(&value);
        sid.m_bytes.insert(sid.m_bytes.end(), bytes, bytes + 4);
        // The count byte grows with each sub-authority appended, so it always matches the bytes
        // present; the checks above keep it at or below SID_MAX_SUB_AUTHORITIES.
        ++sid.m_bytes[1];
    }
    // out changes only once the whole text has been read.
    out = std::move(sid);
    return true;
}

bool Sid::FromBinary(const void* sid, Sid& out)
{
    if (!IsValidBinary(sid)) return FailWith(ERROR_INVALID_SID);
    // Exactly the bytes named by the count byte are copied.
    out.m_bytes.assign(AsBytes(sid), AsBytes(sid) + BinarySize(sid));
    return true;
}

Sid Sid::ForUnixUser(uid_t uid) { return Sid(22, {1, static_cast<DWORD>(uid)}); }

bool Sid::FromAlias(std::wstring_view alias, Sid& out)
{
    for (const SidAlias& known : kAliases) {
        // A match is built from its text through FromText; the table is searched ignoring ASCII
        // case.
        if (EqualsIgnoringAsciiCase(alias, known.alias)) return FromText(known.text, out);
    }
    return FailWith(ERROR_NONE_MAPPED);
}

const wchar_t* Sid::Alias() const
{
    // The alias is found by comparing text forms, so an empty Sid gives "" and matches no alias.
    const std::wstring text = ToText();
    for (const SidAlias& known : kAliases) {
        if (text == known.text) return known.alias;
    }
    return nullptr;
}

std::wstring Sid::ToText() const
{
    std::wstring text;
    if (!Empty()) SidToText(m_bytes.data(), text);
    return text;
}

bool SidToText(const void* sid, std::wstring& text)
{
    if (sid == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
    if (!IsValidBinary(sid)) return FailWith(ERROR_INVALID_SID);
    const BYTE* bytes = AsBytes(sid);
    std::uint64_t authority = 0;
    for (int i = 0; i < 6; ++i) authority = (authority << 8) | bytes[2 + i];

    char buffer[32];
    // Authorities that fit 32 bits are written in decimal, larger ones as "0x" with 12 upper-case
    // hex digits, which is a form that ReadSidNumber reads back.
    if (authority <= UINT32_MAX) {
        std::snprintf(buffer, sizeof buffer, "S-1-%llu", static_cast<unsigned long long>(authority));
    } else {
        std::snprintf(buffer, sizeof buffer, "S-1-0x%012llX", static_cast<unsigned long long>(authority));
    }
    std::wstring out(buffer, buffer + std::strlen(buffer));
    for (BYTE i = 0; i < bytes[1]; ++i) {
        DWORD sub = 0;
        std::memcpy(&sub, bytes + kHeaderSize + 4u * i, 4);
        out += L'-';
        out += std::to_wstring(sub);
    }
    text = std::move(out);
    return true;
}

bool EqualsIgnoringAsciiCase(std::wstring_view first, std::wstring_view second)
{
    // Only a-z are folded, and other characters must match exactly.
    const auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; };
    return first.size() == second.size() && std::equal(first.begin(), first.end(), second.begin(),
                                                       [&](wchar_t a, wchar_t b) { return upper(a) == upper(b); });
}

// There is always at least one piece: "" gives one empty piece, and "a;;b" gives "a", "" and "b".
std::vector<std::wstring_view> SplitText(std::wstring_view text, wchar_t separator)
{
    std::vector<std::wstring_view> pieces;
    while (true) {
        const std::size_t at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::wstring_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

}  // namespace vmplat

BOOL IsValidSid(PSID sid) { return vmplat::IsValidBinary(sid) ? TRUE : FALSE; }

// An invalid SID has length 0.
DWORD GetLengthSid(PSID sid) { return vmplat::IsValidBinary(sid) ? static_cast<DWORD>(vmplat::BinarySize(sid)) : 0; }

BOOL CopySid(DWORD destinationLength, PSID destination, PSID source)
{
    if (!vmplat::IsValidBinary(source)) return vmplat::FailWith(ERROR_INVALID_SID);
    const DWORD size = GetLengthSid(source);
    if (destination == nullptr || destinationLength < size) return vmplat::FailWith(ERROR_INSUFFICIENT_BUFFER);
    // memmove allows the source and destination to overlap.
    std::memmove(destination, source, size);
    return TRUE;
}

BOOL EqualSid(PSID first, PSID second)
{
    if (!vmplat::IsValidBinary(first) || !vmplat::IsValidBinary(second)) return vmplat::FailWith(ERROR_INVALID_SID);
    const DWORD size = GetLengthSid(first);
    // SIDs of different lengths are unequal without comparing their bytes.
    return size == GetLengthSid(second) && std::memcmp(first, second, size) == 0 ? TRUE : FALSE;
}
