/*
 * Converts a registry key tree to and from the registry editor's export text. Writing walks the
 * tree depth first, giving each key a section line, an optional ";sddl=" comment with its security
 * text, and one line per value in quoted, dword or hex form, whichever gives the bytes back
 * exactly. Reading splits the text into lines and keeps a current key. A section names it, or
 * clears it when the section is unreadable or belongs to another root. Value lines, with hex
 * continuation lines joined first, are set on that key, and keys are created through CreatePath.
 */
#include "platform/RegFile.h"

#include "platform/LittleEndian.h"
#include "platform/TextConv.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

namespace vmplat {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// Hex data is wrapped like the registry editor does, to keep lines short.
constexpr std::size_t kMaxLine = 80;
// A key's owner and access list ride in a comment line of its section, so
// the file stays one the registry editor can import.
constexpr std::string_view kSecurityPrefix = ";sddl=";

// ---- writing ----

void AppendQuoted(std::string& out, std::wstring_view text)
{
    out.push_back('"');
    // Quotes and backslashes get a backslash in front, which ReadQuoted undoes by taking any
    // character after a backslash literally; UTF-8 bytes of non-ASCII text pass through unchanged.
    for (const char c : WideToUtf8(text)) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

// The text of a REG_SZ value when "name"="text" gives back exactly its bytes:
// UTF-16LE with one terminating NUL, no other NUL and nothing that would break
// the line.
std::optional<std::wstring> QuotableText(const RegValue& value)
{
    const auto& data = value.data;
    // The data must be REG_SZ, of even length and at least one UTF-16 unit, so its last two bytes
    // can be the terminator; for example "ab" is 61 00 62 00 00 00.
    if (value.type != REG_SZ || data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
    if (data[data.size() - 2] != 0 || data[data.size() - 1] != 0) return std::nullopt;
    std::wstring text = Utf16LEToWide(data.data(), data.size() - 2);
    for (const wchar_t c : text) {
        // Control characters, such as a newline that would split the line, force the hex form; an
        // embedded NUL is caught here too, since it is below 0x20.
        if (c < 0x20 || c == 0x7F) return std::nullopt;
    }
    const auto back = WideToUtf16LE(text);
    if (!std::equal(back.begin(), back.end(), data.begin(), data.end() - 2)) return std::nullopt;  // lone surrogates
    return text;
}

void AppendHexBytes(std::string& out, std::size_t lineStart, const std::vector<std::uint8_t>& data)
{
    // The column counts from the start of the value line, so the name and the "hex(...):" prefix
    // count toward the first line's wrap.
    std::size_t column = out.size() - lineStart;
    char digits[3];
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i > 0) {
            out.push_back(',');
            ++column;
            // Room for "xx," and the continuation backslash.
            if (column + 3 > kMaxLine - 1) {
                // A continuation is a backslash, a newline and a two-space indent, so the column
                // restarts at 2; with kMaxLine 80, a wrap comes once the column after a comma
                // exceeds 76.
                out += "\\\n  ";
                column = 2;
            }
        }
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(data[i]));
        out.append(digits, 2);
        column += 2;
    }
}

// Quoted text when QuotableText accepts the value, dword only for REG_DWORD of exactly 4 bytes,
// otherwise hex: "hex:" for REG_BINARY, else the type in lowercase hex, so type 16 gives
// "hex(10):".
void AppendValue(std::string& out, const RegValue& value)
{
    const std::size_t lineStart = out.size();
    if (value.name.empty()) {
        out.push_back('@');
    } else {
        AppendQuoted(out, value.name);
    }
    out.push_back('=');
    if (auto text = QuotableText(value)) {
        AppendQuoted(out, *text);
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
        const auto v = ReadLe<std::uint32_t>(value.data.data());
        char buf[16];
        // Eight zero-padded lowercase digits, so 10 gives dword:0000000a.
        std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(v));
        out += buf;
    } else {
        char buf[24];
        if (value.type == REG_BINARY) {
            std::snprintf(buf, sizeof buf, "hex:");
        } else {
            std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(value.type));
        }
        out += buf;
        AppendHexBytes(out, lineStart, value.data);
    }
    out.push_back('\n');
}

// One path string serves the whole recursion: each child's name is appended and then cut off
// again. Every non-root key gets a section even with no values, so empty keys survive a round trip
// through CreatePath.
void AppendKey(std::string& out, std::wstring& path, const RegKeyNode& key, bool isRoot)
{
    if (!isRoot || !key.Values().empty() || !key.SecurityText().empty()) {
        out.push_back('[');
        out += WideToUtf8(path);
        out += "]\n";
        if (!key.SecurityText().empty()) {
            out += kSecurityPrefix;
            out += WideToUtf8(key.SecurityText());
            out.push_back('\n');
        }
        for (const auto& value : key.Values()) AppendValue(out, value);
        out.push_back('\n');
    }
    // Subkeys come in the node's own order, sorted by folded name, and each one follows its
    // parent's section.
    for (std::size_t i = 0; i < key.SubKeyCount(); ++i) {
        const RegKeyNode& sub = key.SubKeyAt(i);
        const std::size_t length = path.size();
        path += L'\\';
        path += sub.Name();
        AppendKey(out, path, sub, false);
        path.resize(length);
    }
}

// ---- reading ----

std::string_view Trim(std::string_view s)
{
    // Carriage returns are trimmed like blanks, so CRLF text reads like LF text.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// A quoted text starting at s[0] == '"'; pos moves past the closing quote.
std::optional<std::string> ReadQuoted(std::string_view s, std::size_t& pos)
{
    std::string text;
    // pos starts at 1 to skip the opening quote; a missing closing quote, or a backslash as the
    // last character, yields nothing.
    for (pos = 1; pos < s.size(); ++pos) {
        char c = s[pos];
        if (c == '"') {
            ++pos;
            return text;
        }
        if (c == '\\') {
            if (++pos == s.size()) break;
            c = s[pos];
        }
        text.push_back(c);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> ReadHexNumber(std::string_view s)
{
    // More than eight digits cannot fit 32 bits; the end check rejects anything from_chars stops
    // short at, such as "0x1" or a sign.
    if (s.empty() || s.size() > 8) return std::nullopt;
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<std::vector<std::uint8_t>> ReadHexBytes(std::string_view s)
{
    std::vector<std::uint8_t> bytes;
    s = Trim(s);
    // An empty list is a valid empty value, so "hex:" alone reads as zero bytes.
    if (s.empty()) return bytes;
    while (true) {
        const auto comma = s.find(',');
        const auto item = Trim(s.substr(0, comma));
        const auto v = ReadHexNumber(item);
        // Each item must be one or two hex digits; a trailing comma leaves an empty item, so "aa,"
        // is rejected.
        if (!v || item.size() > 2) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*v));
        if (comma == std::string_view::npos) return bytes;
        s.remove_prefix(comma + 1);
    }
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::optional<RegValue> ReadValueData(std::string_view data)
{
    RegValue value;
    if (!data.empty() && data[0] == '"') {
        std::size_t end = 0;
        const auto text = ReadQuoted(data, end);
        // Text after the closing quote makes the whole value unreadable.
        if (!text || end != data.size()) return std::nullopt;
        value.type = REG_SZ;
        value.data = WideToUtf16LE(Utf8ToWide(*text));
        // Stored as UTF-16LE plus a two-byte terminator, the layout QuotableText expects when
        // writing it back.
        value.data.insert(value.data.end(), {0, 0});
        return value;
    }
    if (StartsWith(data, "dword:")) {
        const auto v = ReadHexNumber(data.substr(6));
        if (!v) return std::nullopt;
        value.type = REG_DWORD;
        value.data.resize(4);
        WriteLe<std::uint32_t>(value.data.data(), *v);
        return value;
    }
    if (StartsWith(data, "hex:")) {
        value.type = REG_BINARY;
        data.remove_prefix(4);
    } else if (StartsWith(data, "hex(")) {
        const auto close = data.find("):");
        if (close == std::string_view::npos) return std::nullopt;
        // The type between "hex(" and "):" is read as hex, so "hex(7):" gives type 7.
        const auto type = ReadHexNumber(data.substr(4, close - 4));
        if (!type) return std::nullopt;
        value.type = *type;
        data.remove_prefix(close + 2);
    } else {
        return std::nullopt;  // includes the "-" of a deletion entry
    }
    auto bytes = ReadHexBytes(data);
    if (!bytes) return std::nullopt;
    value.data = std::move(*bytes);
    return value;
}

// The key path of a section line's inner text below rootName, or nothing.
std::optional<RegKeyPath> ReadSection(std::wstring_view rootName, std::string_view inner)
{
    // A leading '-' marks a deletion section, which is skipped.
    if (inner.empty() || inner[0] == '-') return std::nullopt;
    const std::wstring full = Utf8ToWide(inner);
    RegKeyPath parts;
    std::size_t start = 0;
    while (true) {
        const auto sep = full.find(L'\\', start);
        parts.emplace_back(full.substr(start, sep == std::wstring::npos ? std::wstring::npos : sep - start));
        // An empty component, from a doubled or trailing backslash, rejects the section.
        if (parts.back().empty()) return std::nullopt;
        if (sep == std::wstring::npos) break;
        start = sep + 1;
    }
    // The first component must match rootName under registry case folding and is then dropped; an
    // empty result names the root itself.
    if (RegFoldName(parts.front()) != RegFoldName(rootName)) return std::nullopt;
    parts.erase(parts.begin());
    return parts;
}

}  // namespace

std::string FormatRegFile(std::wstring_view rootName, const RegKeyNode& root)
{
    std::string out(kHeader);
    out += "\n\n";
    std::wstring path(rootName);
    AppendKey(out, path, root, true);
    return out;
}

RegKeyNode ParseRegFile(std::wstring_view rootName, std::string_view text)
{
    // A leading UTF-8 byte order mark is dropped.
    if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<std::string_view> lines;
    // The loop runs while start <= size, so text ending in a newline adds one final empty line,
    // which is skipped later.
    for (std::size_t start = 0; start <= text.size();) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }

    RegKeyNode root;
    RegKeyNode* current = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = Trim(lines[i]);
        if (line.empty()) continue;
        // Only ";sddl=" comments inside a readable section apply, and a later one replaces an
        // earlier one; all other comments are ignored.
        if (line[0] == ';') {
            if (current != nullptr && StartsWith(line, kSecurityPrefix))
                current->SetSecurityText(Utf8ToWide(line.substr(kSecurityPrefix.size())));
            continue;
        }
        if (line[0] == '[') {
            // The current key is cleared first, so values under a bad or foreign section are
            // dropped instead of landing on the previous key.
            current = nullptr;
            if (line.back() != ']') continue;
            if (auto path = ReadSection(rootName, line.substr(1, line.size() - 2))) current = &root.CreatePath(*path);
            continue;
        }
        // Lines such as the header, or garbage, are ignored.
        if (line[0] != '"' && line[0] != '@') continue;

        std::string name;
        // For '@', the default value, the name stays empty and pos 1 skips the '@'.
        std::size_t pos = 1;
        if (line[0] == '"') {
            auto quoted = ReadQuoted(line, pos);
            if (!quoted) continue;
            name = std::move(*quoted);
        }
        const auto rest = Trim(line.substr(pos));
        if (rest.empty() || rest[0] != '=') continue;
        std::string data(Trim(rest.substr(1)));
        // Hex data may go on over continuation lines ending in a backslash.
        if (StartsWith(data, "hex")) {
            while (!data.empty() && data.back() == '\\' && i + 1 < lines.size()) {
                data.pop_back();
                data += Trim(lines[++i]);
            }
        }
        // This check comes after the join, so the continuation lines of a skipped section are
        // still consumed.
        if (current == nullptr) continue;
        // SetValue replaces a value whose name matches case-insensitively, so the later of two
        // duplicate lines wins.
        if (auto value = ReadValueData(data)) current->SetValue(Utf8ToWide(name), value->type, std::move(value->data));
    }
    return root;
}

}  // namespace vmplat
