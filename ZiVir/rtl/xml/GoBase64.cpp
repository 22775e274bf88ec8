/*
 * Encodes each 3 input bytes as 4 alphabet characters, padding a final short group with '='.
 * Decoding is strict. The byte count follows from the text's length and trailing padding and must
 * match n. Every non-padding character is checked against a decode table built at compile time
 * before any byte is written. Groups are then decoded in order and output stops after n bytes,
 * which drops the bytes that padding stands for.
 */
#include "ZiVir/rtl/xml/GoBase64.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each byte in the alphabet, -1 outside it.
constexpr std::array<std::int8_t, 256> MakeDecodeTable()
{
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) {
        entry = -1;
    }
    for (int i = 0; i < 64; ++i) {
        // The cast to unsigned char keeps the index in 0..255 whether or not char is signed.
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr std::array<std::int8_t, 256> kDecode = MakeDecodeTable();

}  // namespace

bool GoBase64Encode(CGoXmlString& text, const void* data, int n)
{
    if (n < 0 || (n > 0 && data == nullptr)) {
        return false;
    }
    // Keeps the current length plus the encoded length within int and keeps n + 2 from
    // overflowing. From n <= (INT_MAX - L) / 4 * 3 - 3 it follows that (n + 2) / 3 * 4 <= INT_MAX
    // - L.
    if (n > (INT_MAX - text.GetLength()) / 4 * 3 - 3) {
        return false;
    }
    // Example: n = 5 gives 7 / 3 * 4 = 8 characters.
    const int encodedLength = (n + 2) / 3 * 4;
    text.Reserve(text.GetLength() + encodedLength);
    const auto* bytes = static_cast<const unsigned char*>(data);
    char group[4];
    int i = 0;
    for (; i + 3 <= n; i += 3) {
        // Three bytes form 24 bits; each 6-bit slice, from the top down, picks one character.
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        group[0] = kAlphabet[(v >> 18) & 63];
        group[1] = kAlphabet[(v >> 12) & 63];
        group[2] = kAlphabet[(v >> 6) & 63];
        group[3] = kAlphabet[v & 63];
        text.Append(group, 4);
    }
    // One byte left yields two characters and "==", two bytes yield three characters and "=".
    if (i < n) {
        const bool two = i + 1 < n;
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (two ? std::uint32_t{bytes[i + 1]} << 8 : 0u);
        group[0] = kAlphabet[(v >> 18) & 63];
        group[1] = kAlphabet[(v >> 12) & 63];
        group[2] = two ? kAlphabet[(v >> 6) & 63] : '=';
        group[3] = '=';
        text.Append(group, 4);
    }
    return true;
}

std::optional<int> GoBase64DecodedSize(const CGoXmlString& text)
{
    const int length = text.GetLength();
    if (length % 4 != 0) {
        return std::nullopt;
    }
    if (length == 0) {
        return 0;
    }
    const char* chars = text.GetText();
    int padding = 0;
    if (chars[length - 1] == '=') {
        // Only the last two characters are looked at here; GoBase64Decode rejects an '=' further
        // in through its alphabet check.
        padding = chars[length - 2] == '=' ? 2 : 1;
    }
    // Example: 8 characters ending in one '=' give 8 / 4 * 3 - 1 = 5 bytes.
    return length / 4 * 3 - padding;
}

bool GoBase64Decode(const CGoXmlString& text, void* data, int n)
{
    if (n < 0 || (n > 0 && data == nullptr)) {
        return false;
    }
    const std::optional<int> size = GoBase64DecodedSize(text);
    if (!size || *size != n) {
        return false;
    }
    const int length = text.GetLength();
    // Since the size matched n, this equals the number of trailing '=' characters.
    const int padding = length / 4 * 3 - n;
    const auto* chars = reinterpret_cast<const unsigned char*>(text.GetText());
    // Validate everything before writing, so a bad text leaves the output alone.
    for (int i = 0; i < length - padding; ++i) {
        if (kDecode[chars[i]] < 0) {
            return false;
        }
    }
    auto* out = static_cast<unsigned char*>(data);
    int written = 0;
    for (int i = 0; i < length; i += 4) {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const std::int8_t digit = kDecode[chars[i + k]];
            // Padding characters contribute zero bits; the written < n check below keeps their
            // bytes out of the output.
            v = (v << 6) | static_cast<std::uint32_t>(digit < 0 ? 0 : digit);
        }
        const unsigned char bytes[3] = {static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
                                        static_cast<unsigned char>(v)};
        for (int k = 0; k < 3 && written < n; ++k) {
            out[written++] = bytes[k];
        }
    }
    return true;
}
