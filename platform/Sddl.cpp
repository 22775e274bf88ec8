/*
 * Reads SDDL text into a SecurityDescriptor and writes a descriptor back as text. SddlReader eats
 * its text from the front. Each "X:" marker hands the rest to the owner or group reader, which
 * takes one SID, or to the ACL reader, which takes list flags and then parenthesised ACEs. ReadAce
 * splits each ACE into its six fields. Writing goes the other way: SidText prefers a SID's alias,
 * and RightsText tries a whole-right alias, then a run of two-letter rights, then hexadecimal.
 * ParseSddl fills its output only when the whole text has been read.
 */
#include "platform/Sddl.h"

#include <optional>

namespace vmplat {
namespace {

// One two-letter token and its bits; every table of these is matched ignoring ASCII case, and when
// writing, the table order sets the order of the tokens.
struct SddlToken {
    const wchar_t* text;
    DWORD value;
};

// Whole-right aliases, written in place of a mask that equals one of them.
constexpr SddlToken kWholeRights[] = {
    {L"FA", 0x1F01FF}, {L"FR", 0x120089}, {L"FW", 0x120116}, {L"FX", 0x1200A0},
    {L"KA", 0xF003F},  {L"KR", 0x20019},  {L"KW", 0x20006},  {L"KX", 0x20019},
};

// Single rights, in the order they are written.
constexpr SddlToken kRights[] = {
    {L"GA", 0x10000000}, {L"GR", 0x80000000}, {L"GW", 0x40000000}, {L"GX", 0x20000000}, {L"CC", 0x1},     {L"DC", 0x2},
    {L"LC", 0x4},        {L"SW", 0x8},        {L"RP", 0x10},       {L"WP", 0x20},       {L"DT", 0x40},    {L"LO", 0x80},
    {L"CR", 0x100},      {L"SD", 0x10000},    {L"RC", 0x20000},    {L"WD", 0x40000},    {L"WO", 0x80000},
};

// The rights of mandatory-label ACEs.
constexpr SddlToken kLabelRights[] = {{L"NW", 0x1}, {L"NR", 0x2}, {L"NX", 0x4}};

// Each flag token adds its bits to a BYTE; AceText writes the flags in this order, and flag bits
// that have no token here are left out of the text.
constexpr SddlToken kAceFlags[] = {
    {L"OI", OBJECT_INHERIT_ACE},     {L"CI", CONTAINER_INHERIT_ACE}, {L"NP", NO_PROPAGATE_INHERIT_ACE},
    {L"IO", INHERIT_ONLY_ACE},       {L"ID", INHERITED_ACE},         {L"SA", SUCCESSFUL_ACCESS_ACE_FLAG},
    {L"FA", FAILED_ACCESS_ACE_FLAG},
};

// inDacl says which list may hold this ACE type: allowed and denied belong only to a DACL, while
// audit, alarm and label belong only to a SACL.
struct AceType {
    const wchar_t* text;
    BYTE type;
    bool inDacl;
};

// ReadAce looks an entry up by its text, and AceText looks it up by its type byte.
constexpr AceType kAceTypes[] = {
    {L"A", ACCESS_ALLOWED_ACE_TYPE, true},           {L"D", ACCESS_DENIED_ACE_TYPE, true},
    {L"AU", SYSTEM_AUDIT_ACE_TYPE, false},           {L"AL", SYSTEM_ALARM_ACE_TYPE, false},
    {L"ML", SYSTEM_MANDATORY_LABEL_ACE_TYPE, false},
};

bool StartsWithLetters(std::wstring_view text, std::wstring_view prefix)
{
    // A text shorter than the prefix never matches, so a check at the end of the input is
    // harmless.
    return text.size() >= prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// Digits, ASCII letters (a hexadecimal authority) and dashes.
bool IsSidTextCharacter(wchar_t c)
{
    // Lower-case letters count too, so a SID text such as "s-1-..." runs on until a part marker or
    // a character that is none of these.
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'-';
}

// "O:", "G:", "D:" or "S:" at the start of the text.
bool IsPartMarker(std::wstring_view text)
{
    if (text.size() < 2 || text[1] != L':') return false;
    const wchar_t c = text[0];
    // The letter is matched in either case, so "d:" opens a DACL just as "D:" does.
    return std::wstring_view(L"OoGgDdSs").find(c) != std::wstring_view::npos;
}

// Reads a run of two-letter tokens; nothing when any pair is not in the table.
template <std::size_t N>
std::optional<DWORD> ReadTokens(std::wstring_view text, const SddlToken (&table)[N])
{
    // An odd length cannot be a run of pairs: "GAG" fails, while "GRGW" gives 0x80000000 |
    // 0x40000000 = 0xC0000000.
    if (text.size() % 2 != 0) return std::nullopt;
    DWORD value = 0;
    for (std::size_t at = 0; at < text.size(); at += 2) {
        const std::wstring_view pair = text.substr(at, 2);
        bool found = false;
        for (const SddlToken& token : table) {
            if (EqualsIgnoringAsciiCase(pair, token.text)) {
                value |= token.value;
                found = true;
                break;
            }
        }
        // A repeated pair only ORs the same bits again; an empty text yields 0, which is how an
        // empty flags field reads.
        if (!found) return std::nullopt;
    }
    return value;
}

std::optional<DWORD> ReadRightsNumber(std::wstring_view text)
{
    int base = 10;
    // The prefix is taken only when something follows it, so a bare "0x" stays in base 10 and
    // fails on the 'x'.
    if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    unsigned long long value = 0;
    for (const wchar_t c : text) {
        // A character that is no digit gets 99, which is above any base; a hex letter in base 10
        // gives at least 10 and fails as well.
        const int digit = c >= L'0' && c <= L'9'   ? c - L'0'
                          : c >= L'a' && c <= L'f' ? c - L'a' + 10
                          : c >= L'A' && c <= L'F' ? c - L'A' + 10
                                                   : 99;
        if (digit >= base) return std::nullopt;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        // The value is checked after each digit in 64 bits, so "0x100000000" fails as soon as it
        // passes 32 bits.
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<DWORD>(value);
}

std::optional<DWORD> ReadRights(std::wstring_view text, BYTE aceType)
{
    // An empty rights field fails here, unlike an empty flags field, which ReadTokens reads as 0.
    if (text.empty()) return std::nullopt;
    // A leading digit means a number, in decimal or, after "0x", in hexadecimal; tokens never
    // begin with a digit.
    if (text[0] >= L'0' && text[0] <= L'9') return ReadRightsNumber(text);
    // Label ACEs accept only the label tokens: no whole-right alias and no ordinary rights.
    if (aceType == SYSTEM_MANDATORY_LABEL_ACE_TYPE) return ReadTokens(text, kLabelRights);
    // A whole-right alias is taken only as the whole field, so "FAGR" goes to ReadTokens and
    // fails, because FA is not among the single rights.
    if (text.size() == 2) {
        for (const SddlToken& whole : kWholeRights) {
            if (EqualsIgnoringAsciiCase(text, whole.text)) return whole.value;
        }
    }
    return ReadTokens(text, kRights);
}

// A SID given as an alias or as its text.
DWORD ReadSid(std::wstring_view text, Sid& out)
{
    // Exactly two characters are an alias, and an unknown one gives ERROR_NONE_MAPPED; anything
    // longer must begin with "S-" in either case, or the field is ERROR_INVALID_PARAMETER.
    if (text.size() == 2) return Sid::FromAlias(text, out) ? 0 : ERROR_NONE_MAPPED;
    if (!StartsWithLetters(text, L"S-")) return ERROR_INVALID_PARAMETER;
    return Sid::FromText(text, out) ? 0 : ERROR_INVALID_SID;
}

// m_text is the part still unread. Each reader removes what it has consumed, and where a reader
// stops is the end of its part.
class SddlReader {
public:
    explicit SddlReader(std::wstring_view text) : m_text(text) {}

    DWORD Read(SecurityDescriptor& out)
    {
        while (!m_text.empty()) {
            // Text that a part's reader left unconsumed must begin the next part, otherwise the
            // whole text is malformed.
            if (!IsPartMarker(m_text)) return ERROR_INVALID_PARAMETER;
            const wchar_t part = m_text[0];
            m_text.remove_prefix(2);
            DWORD error = 0;
            switch (part) {
            case L'O':
            case L'o': error = ReadOwnerOrGroup(out.owner); break;
            case L'G':
            case L'g': error = ReadOwnerOrGroup(out.group); break;
            case L'D':
            case L'd': error = ReadAcl(out.dacl, true); break;
            // Only S or s reaches here, because IsPartMarker admits just the eight marker letters.
            default: error = ReadAcl(out.sacl, false); break;
            }
            if (error != 0) return error;
        }
        return 0;
    }

private:
    DWORD ReadOwnerOrGroup(Sid& sid)
    {
        // An owner or group that is already set can only come from a repeated marker, since
        // ParseSddl reads into a fresh descriptor.
        if (!sid.Empty()) return ERROR_INVALID_PARAMETER;  // named twice
        std::size_t end = 0;
        // A SID text runs until the next part marker: "O:S-1-5-18G:BA" gives the owner "S-1-5-18",
        // and reading resumes at "G:".
        if (StartsWithLetters(m_text, L"S-")) {
            while (end < m_text.size() && !IsPartMarker(m_text.substr(end)) && IsSidTextCharacter(m_text[end])) ++end;
        } else {
            end = std::min<std::size_t>(2, m_text.size());
        }
        // The characters are consumed even when reading fails, but the error ends the whole parse
        // anyway.
        const DWORD error = ReadSid(m_text.substr(0, end), sid);
        m_text.remove_prefix(end);
        return error;
    }

    DWORD ReadAcl(Acl& acl, bool isDacl)
    {
        // present is set before anything is read, so a bare "D:" is a list that is present and
        // empty.
        if (acl.present) return ERROR_INVALID_PARAMETER;  // named twice
        acl.present = true;
        while (true) {
            // The list flags may come in any order and may repeat, because the loop tries each one
            // again; 17 is the length of "NO_ACCESS_CONTROL".
            if (StartsWithLetters(m_text, L"NO_ACCESS_CONTROL")) {
                acl.null = true;
                m_text.remove_prefix(17);
            } else if (StartsWithLetters(m_text, L"AR")) {
                acl.autoInheritRequired = true;
                m_text.remove_prefix(2);
            } else if (StartsWithLetters(m_text, L"AI")) {
                acl.autoInherited = true;
                m_text.remove_prefix(2);
            } else if (StartsWithLetters(m_text, L"P")) {
                acl.isProtected = true;
                m_text.remove_prefix(1);
            } else {
                break;
            }
        }
        while (!m_text.empty() && m_text[0] == L'(') {
            // The first ')' closes the ACE, and no ACE field may hold one.
            const std::size_t close = m_text.find(L')');
            if (close == std::wstring_view::npos) return ERROR_INVALID_PARAMETER;
            Ace ace;
            if (const DWORD error = ReadAce(m_text.substr(1, close - 1), isDacl, ace)) return error;
            acl.aces.push_back(std::move(ace));
            m_text.remove_prefix(close + 1);
        }
        // A missing list cannot hold entries.
        if (acl.null && !acl.aces.empty()) return ERROR_INVALID_PARAMETER;
        return 0;
    }

    // type;flags;rights;object guid;inherited object guid;sid
    static DWORD ReadAce(std::wstring_view text, bool isDacl, Ace& ace)
    {
        // Exactly six fields are required, and the two GUID fields must be empty, so object ACEs
        // fail as malformed.
        const std::vector<std::wstring_view> fields = SplitText(text, L';');
        if (fields.size() != 6 || !fields[3].empty() || !fields[4].empty()) return ERROR_INVALID_PARAMETER;

        const AceType* type = nullptr;
        for (const AceType& known : kAceTypes) {
            // The texts in the table are distinct, so at most one entry matches even without a
            // break.
            if (EqualsIgnoringAsciiCase(fields[0], known.text)) type = &known;
        }
        // An ACE type placed in the wrong list fails, for example "AU" inside "D:".
        if (type == nullptr || type->inDacl != isDacl) return ERROR_INVALID_PARAMETER;
        ace.type = type->type;

        const auto flags = ReadTokens(fields[1], kAceFlags);
        const auto rights = ReadRights(fields[2], ace.type);
        if (!flags || !rights) return ERROR_INVALID_PARAMETER;
        // The cast loses nothing, because every flag in kAceFlags fits in a byte.
        ace.flags = static_cast<BYTE>(*flags);
        ace.mask = *rights;
        return ReadSid(fields[5], ace.sid);
    }

    std::wstring_view m_text;
};

// A SID that has an alias is written as its alias, otherwise as its "S-1-..." text.
std::wstring SidText(const Sid& sid)
{
    const wchar_t* alias = sid.Alias();
    return alias != nullptr ? std::wstring(alias) : sid.ToText();
}

// The do-while writes at least one digit, so 0 becomes "0x0"; digits are lower-case, with no
// leading zeros.
std::wstring HexText(DWORD value)
{
    static constexpr wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring digits;
    do {
        digits.insert(digits.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return L"0x" + digits;
}

// The mask as a run of the table's tokens; nothing when some bit has none.
template <std::size_t N>
std::optional<std::wstring> TokensOf(DWORD mask, const SddlToken (&table)[N])
{
    // Tokens are taken greedily in table order, and each one clears all of its bits from left.
    // Bits that no token covers, or a mask of 0, yield nothing, and the caller then falls back to
    // hexadecimal.
    std::wstring text;
    DWORD left = mask;
    for (const SddlToken& token : table) {
        if ((left & token.value) != 0) {
            text += token.text;
            left &= ~token.value;
        }
    }
    if (left != 0 || text.empty()) return std::nullopt;
    return text;
}

std::wstring RightsText(DWORD mask, BYTE aceType)
{
    if (aceType == SYSTEM_MANDATORY_LABEL_ACE_TYPE) return TokensOf(mask, kLabelRights).value_or(HexText(mask));
    // An exact whole-right match wins over single rights; where two aliases share a mask, as KR
    // and KX do, the earlier one is written.
    for (const SddlToken& whole : kWholeRights) {
        if (mask == whole.value) return whole.text;
    }
    return TokensOf(mask, kRights).value_or(HexText(mask));
}

std::wstring AceText(const Ace& ace)
{
    std::wstring text = L"(";
    // A type missing from the table leaves the type field empty.
    for (const AceType& known : kAceTypes) {
        if (known.type == ace.type) text += known.text;
    }
    text += L';';
    for (const SddlToken& flag : kAceFlags) {
        if ((ace.flags & flag.value) != 0) text += flag.text;
    }
    text += L';';
    text += RightsText(ace.mask, ace.type);
    // Two empty GUID fields come before the SID, matching the six-field layout that ReadAce
    // expects.
    text += L";;;";
    text += SidText(ace.sid);
    text += L')';
    return text;
}

// The flags are written in the order P, AR, AI; the reader accepts them in any order.
std::wstring AclText(const Acl& acl)
{
    std::wstring text;
    if (acl.isProtected) text += L'P';
    if (acl.autoInheritRequired) text += L"AR";
    if (acl.autoInherited) text += L"AI";
    if (acl.null) text += L"NO_ACCESS_CONTROL";
    for (const Ace& ace : acl.aces) text += AceText(ace);
    return text;
}

}  // namespace

DWORD ParseSddl(std::wstring_view text, DWORD revision, SecurityDescriptor& out)
{
    // The revision is checked before any text is read.
    if (revision != SDDL_REVISION_1) return ERROR_UNKNOWN_REVISION;
    SecurityDescriptor descriptor;
    // Parsing into a local descriptor leaves out untouched on failure, and gives ReadOwnerOrGroup
    // and ReadAcl empty parts for their "named twice" checks.
    if (const DWORD error = SddlReader(text).Read(descriptor)) return error;
    out = std::move(descriptor);
    return 0;
}

// A part is written only when info asks for it and the descriptor has it: an empty owner is
// skipped, while a present but empty DACL gives "D:".
std::wstring FormatSddl(const SecurityDescriptor& descriptor, SECURITY_INFORMATION info)
{
    std::wstring text;
    if ((info & OWNER_SECURITY_INFORMATION) != 0 && !descriptor.owner.Empty())
        text += L"O:" + SidText(descriptor.owner);
    if ((info & GROUP_SECURITY_INFORMATION) != 0 && !descriptor.group.Empty())
        text += L"G:" + SidText(descriptor.group);
    if ((info & DACL_SECURITY_INFORMATION) != 0 && descriptor.dacl.present) text += L"D:" + AclText(descriptor.dacl);
    if ((info & SACL_SECURITY_INFORMATION) != 0 && descriptor.sacl.present) text += L"S:" + AclText(descriptor.sacl);
    return text;
}

}  // namespace vmplat
