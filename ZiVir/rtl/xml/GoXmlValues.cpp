/*
 * Stores typed values as element text in an XML tree and reads them back. Writers pick an element
 * through WriteTarget, which gives a new child or the tag itself with its text cleared. They turn
 * the value into text (decimal, hexadecimal, Base64 or masked bytes) and assign or append it.
 * Readers store the default first, find the element through ReadSource and parse its text, so a
 * missing element leaves the default. Byte writers may compress first: PrepareBytes records the
 * compressed length in a "size" attribute, which CompressedSize checks on read before DeliverBytes
 * inflates or copies into the caller's buffer. Wide strings consult a process-wide narrow-peer
 * test, held atomically, to choose between Base64 UTF-16LE with CharSet="U" and plain UTF-8.
 */
#include "ZiVir/rtl/xml/GoXmlValues.h"

#include "ZiVir/rtl/file/GoCompress.h"
#include "ZiVir/rtl/text/GoCharClass.h"
#include "ZiVir/rtl/xml/GoBase64.h"
#include "platform/TextConv.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Set by GoXmlSetNarrowPeerTest and loaded by GoXmlWriteWString; being atomic, installing and
// loading from different threads is not a data race. While it is null, every non-null wide string
// is written in the Base64 form.
std::atomic<GoXmlNarrowPeerTest> g_narrowPeerTest{nullptr};

// The element a writer fills: a new child, or the tag itself with its text
// emptied. Null when there is no tag or no memory.
CGoXmlTag* WriteTarget(CGoXmlTag* tag, const char* name)
{
    if (tag == nullptr) {
        return nullptr;
    }
    if (GoXmlHasName(name)) {
        return tag->AddChild(name);
    }
    // The old text is cleared here because GoXmlWriteHex and GoXmlWriteMaskedBytes append to the
    // text rather than assign it.
    tag->Text().Assign("", 0);
    return tag;
}

// The element a reader reads.
CGoXmlTag* ReadSource(CGoXmlTag* tag, const char* name)
{
    if (tag == nullptr) {
        return nullptr;
    }
    // A null or empty name reads the tag itself, matching WriteTarget, so a value written with an
    // empty name is read back with an empty name.
    return GoXmlHasName(name) ? tag->FindChild(name) : tag;
}

// Takes an explicit length so callers can pass bytes with no terminator, such as the single char
// of GoXmlWriteChar or exactly kGoGuidTextLength characters of a GUID.
bool WriteText(CGoXmlTag* tag, const char* name, const char* text, int length)
{
    CGoXmlTag* element = WriteTarget(tag, name);
    if (element == nullptr) {
        return false;
    }
    element->Text().Assign(text, length);
    return true;
}

bool WriteText(CGoXmlTag* tag, const char* name, const std::string& text)
{
    return WriteText(tag, name, text.data(), static_cast<int>(text.size()));
}

template <typename T>
std::string DecimalText(T value)
{
    // 32 bytes hold any 64-bit integer (at most 20 digits plus a sign), so to_chars cannot run out
    // of room and its error code is not checked.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

// A decimal integer as strtoll reads it: white space, a sign, digits; the
// value saturates instead of overflowing; 0 when no digit starts the text.
LONGLONG ParseInt64(const char* text)
{
    text = GoSkipCSpace(text);
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    ULONGLONG magnitude = 0;
    const char* end = text + std::strlen(text);
    // from_chars takes no sign of its own, which is why the sign is stripped first; parsing the
    // magnitude as unsigned lets it reach 2^64-1 before it counts as out of range.
    auto result = std::from_chars(text, end, magnitude, 10);
    // Only magnitudes above 2^64-1 land here, and they saturate by sign: "-99999999999999999999"
    // gives the minimum.
    if (result.ec == std::errc::result_out_of_range) {
        return negative ? std::numeric_limits<LONGLONG>::min() : std::numeric_limits<LONGLONG>::max();
    }
    if (result.ec != std::errc()) {
        return 0;
    }
    // A magnitude that fits 64 unsigned bits but not the signed range also saturates:
    // "-10000000000000000000" gives the minimum.
    if (negative) {
        return magnitude > static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max())
                   ? std::numeric_limits<LONGLONG>::min()
                   : -static_cast<LONGLONG>(magnitude);
    }
    // For example "9223372036854775808" (one above the maximum) gives the maximum.
    return magnitude > static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max())
               ? std::numeric_limits<LONGLONG>::max()
               : static_cast<LONGLONG>(magnitude);
}

// strtoull: a leading minus negates modulo 2^64; saturates at the maximum.
ULONGLONG ParseUInt64(const char* text)
{
    text = GoSkipCSpace(text);
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    ULONGLONG value = 0;
    auto result = std::from_chars(text, text + std::strlen(text), value, 10);
    // This saturation happens before the sign is applied, so a huge negative text also gives the
    // maximum.
    if (result.ec == std::errc::result_out_of_range) {
        return std::numeric_limits<ULONGLONG>::max();
    }
    if (result.ec != std::errc()) {
        return 0;
    }
    // Two's complement negation modulo 2^64: "-1" gives 18446744073709551615 and "-2" gives
    // 18446744073709551614.
    return negative ? (~value + 1) : value;
}

// 32 bits of a decimal: texts within the range of either a signed or an
// unsigned 32-bit number keep their bits ("-1" and "4294967295" both give all
// bits set); beyond that the value saturates.
std::uint32_t Parse32(const char* text)
{
    // Parsing through 64 bits lets one function serve both signed and unsigned 32-bit readers.
    const LONGLONG value = ParseInt64(text);
    // Below the signed range: "-3000000000" gives 0x80000000.
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::min());
    }
    // Above the unsigned range the result is the signed maximum, not the unsigned one:
    // "5000000000" gives 0x7FFFFFFF.
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        return static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    }
    return static_cast<std::uint32_t>(value);
}

// Every number reader goes through here. The default is stored before the lookup, so a missing
// element leaves it. A found element always overwrites it, even when the text holds no digits, in
// which case the parser's 0 is stored.
template <typename T>
bool ReadNumber(CGoXmlTag* tag, const char* name, T* value, T defaultValue, T (*parse)(const char*))
{
    *value = defaultValue;
    CGoXmlTag* element = ReadSource(tag, name);
    if (element == nullptr) {
        return false;
    }
    *value = parse(element->Text().c_str());
    return true;
}

// The signed and unsigned 32-bit readers share Parse32, so each accepts the other's text: "-1"
// read as UINT gives 4294967295, and "4294967295" read as int gives -1.
int ParseIntText(const char* text) { return static_cast<int>(Parse32(text)); }

UINT ParseUIntText(const char* text) { return Parse32(text); }

ULONG ParseULongText(const char* text) { return Parse32(text); }

// Upper-case digits, used by GoXmlWriteHex and GoXmlWriteAddress.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Digit values: "0"-"9", "A"-"F", "a"-"f"; -1 for every other byte.
constexpr std::array<std::int8_t, 256> MakeHexTable()
{
    // Built at compile time. Each entry starts at -1, so any byte that is not a hexadecimal digit,
    // including values above 127, is rejected by the readers.
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) {
        entry = -1;
    }
    for (int i = 0; i < 10; ++i) {
        table['0' + i] = static_cast<std::int8_t>(i);
    }
    for (int i = 0; i < 6; ++i) {
        table['A' + i] = static_cast<std::int8_t>(10 + i);
        table['a' + i] = static_cast<std::int8_t>(10 + i);
    }
    return table;
}

constexpr std::array<std::int8_t, 256> kHexValue = MakeHexTable();

// Masked bytes: a zero byte would end the text and the marker must stay
// unambiguous, so both go as the marker followed by a substitute character.
constexpr unsigned char kMaskMarker = '!';

// Maps the masked byte 0 to '0' and the marker '!' to '1'; every other masked byte needs no
// substitute and is stored as itself.
std::optional<unsigned char> MaskSubstitute(unsigned char value)
{
    if (value == 0) {
        return static_cast<unsigned char>('0');
    }
    if (value == kMaskMarker) {
        return static_cast<unsigned char>('1');
    }
    return std::nullopt;
}

// The inverse of MaskSubstitute. Any character after a marker other than '0' or '1' has no
// original, and GoXmlReadMaskedBytes then fails.
std::optional<unsigned char> MaskOriginal(unsigned char substitute)
{
    if (substitute == '0') {
        return static_cast<unsigned char>(0);
    }
    if (substitute == '1') {
        return kMaskMarker;
    }
    return std::nullopt;
}

// Compresses when asked; the bytes to encode stay in data/size, and the
// element gets the attribute "size" with the compressed length.
bool PrepareBytes(CGoXmlTag* element, const void*& data, DWORD& size, bool compress,
                  std::unique_ptr<BYTE[]>& compressed)
{
    // Without compression, data and size pass through unchanged and no "size" attribute is set.
    if (!compress) {
        return true;
    }
    DWORD length = 0;
    // The compressed bytes are owned by the caller's unique_ptr, so data stays valid until the
    // caller has encoded it.
    if (GoCompress(data, size, compressed, length) != S_OK) {
        return false;
    }
    // The length is written through an int, so a longer result fails before the attribute is set.
    if (length > static_cast<DWORD>(INT_MAX)) {
        return false;
    }
    element->SetAttribute("size", DecimalText(static_cast<int>(length)).c_str());
    data = compressed.get();
    size = length;
    return true;
}

// The compressed length from the attribute "size": present, a plain
// non-negative decimal, and no larger than limit (what the text can hold).
std::optional<DWORD> CompressedSize(const CGoXmlTag* element, DWORD limit)
{
    std::string text;
    // A compressed value without its "size" attribute cannot be read.
    if (!element->GetAttribute("size", text)) {
        return std::nullopt;
    }
    // ParseInt64 makes "-5" fail the negative check, while text with no digits parses as 0 and
    // passes it.
    const LONGLONG value = ParseInt64(text.c_str());
    // The limit is what the stored text can yield. If the Base64 text decodes to 100 bytes, a
    // "size" of 120 is rejected.
    if (value < 0 || static_cast<ULONGLONG>(value) > limit) {
        return std::nullopt;
    }
    return static_cast<DWORD>(value);
}

// Hands decoded bytes to the caller: inflated when compressed, else copied
// when they have exactly the expected size. The caller's buffer is written
// only on success.
bool DeliverBytes(const std::vector<BYTE>& bytes, void* buffer, DWORD size, bool compressed)
{
    if (!compressed) {
        // Uncompressed bytes must match the requested size exactly; a shorter or longer value
        // fails.
        if (bytes.size() != size) {
            return false;
        }
        // Skipped for zero bytes because an empty vector's data() may be null, and memcpy with a
        // null pointer is undefined even for a zero count.
        if (size != 0) {
            std::memcpy(buffer, bytes.data(), size);
        }
        return true;
    }
    // Inflating into a temporary keeps the caller's buffer untouched when decompression fails.
    std::vector<BYTE> inflated(size);
    if (GoDecompress(bytes.data(), static_cast<DWORD>(bytes.size()), inflated.data(), size) != S_OK) {
        return false;
    }
    if (size != 0) {
        std::memcpy(buffer, inflated.data(), size);
    }
    return true;
}

std::optional<std::wstring> DecodeWide(const CGoXmlString& text)
{
    // The decoded size is taken first so the byte vector can be allocated to fit before decoding.
    const std::optional<int> size = GoBase64DecodedSize(text);
    if (!size) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<size_t>(*size));
    if (!GoBase64Decode(text, bytes.data(), *size)) {
        return std::nullopt;
    }
    // The value ends at its first zero code unit.
    size_t units = bytes.size() / 2;
    for (size_t i = 0; i < units; ++i) {
        if (bytes[2 * i] == 0 && bytes[2 * i + 1] == 0) {
            units = i;
            break;
        }
    }
    // An odd trailing byte is dropped because units counts whole pairs: 5 decoded bytes without a
    // zero unit give 2 code units.
    return vmplat::Utf16LEToWide(bytes.data(), units * 2);
}

bool IsWideElement(const CGoXmlTag* element)
{
    const CGoXmlAttribute* charset = element->FindAttribute("CharSet");
    // The comparison is exact and case-sensitive, so CharSet="u" is read as narrow text.
    return charset != nullptr && std::strcmp(charset->Value().c_str(), "U") == 0;
}

}  // namespace

// Returns the previous test, so a caller can restore it after a scoped change.
GoXmlNarrowPeerTest GoXmlSetNarrowPeerTest(GoXmlNarrowPeerTest test) { return g_narrowPeerTest.exchange(test); }

bool GoXmlWriteInt(CGoXmlTag* tag, const char* name, int value) { return WriteText(tag, name, DecimalText(value)); }

bool GoXmlReadInt(CGoXmlTag* tag, const char* name, int* value, int defaultValue)
{
    return ReadNumber<int>(tag, name, value, defaultValue, ParseIntText);
}

bool GoXmlWriteUInt(CGoXmlTag* tag, const char* name, UINT value)
{
    // The cast to int32 writes 4294967295 as "-1"; Parse32 turns it back into the same bits on
    // read.
    return WriteText(tag, name, DecimalText(static_cast<std::int32_t>(value)));
}

bool GoXmlReadUInt(CGoXmlTag* tag, const char* name, UINT* value, UINT defaultValue)
{
    return ReadNumber<UINT>(tag, name, value, defaultValue, ParseUIntText);
}

bool GoXmlWriteLong(CGoXmlTag* tag, const char* name, LONG value) { return WriteText(tag, name, DecimalText(value)); }

bool GoXmlReadLong(CGoXmlTag* tag, const char* name, LONG* value, LONG defaultValue)
{
    // Goes through GoXmlParseLong, which is Parse32 with a guard against null text.
    return ReadNumber<LONG>(tag, name, value, defaultValue, GoXmlParseLong);
}

bool GoXmlWriteULong(CGoXmlTag* tag, const char* name, ULONG value)
{
    return WriteText(tag, name, DecimalText(static_cast<std::int32_t>(value)));
}

bool GoXmlReadULong(CGoXmlTag* tag, const char* name, ULONG* value, ULONG defaultValue)
{
    return ReadNumber<ULONG>(tag, name, value, defaultValue, ParseULongText);
}

bool GoXmlWriteInt64(CGoXmlTag* tag, const char* name, LONGLONG value)
{
    return WriteText(tag, name, DecimalText(value));
}

bool GoXmlReadInt64(CGoXmlTag* tag, const char* name, LONGLONG* value, LONGLONG defaultValue)
{
    return ReadNumber<LONGLONG>(tag, name, value, defaultValue, ParseInt64);
}

bool GoXmlWriteUInt64(CGoXmlTag* tag, const char* name, ULONGLONG value)
{
    return WriteText(tag, name, DecimalText(value));
}

bool GoXmlReadUInt64(CGoXmlTag* tag, const char* name, ULONGLONG* value, ULONGLONG defaultValue)
{
    return ReadNumber<ULONGLONG>(tag, name, value, defaultValue, ParseUInt64);
}

// Null text is read as the empty text and gives 0.
LONG GoXmlParseLong(const char* text) { return static_cast<LONG>(Parse32(text ? text : "")); }

bool GoXmlWriteChar(CGoXmlTag* tag, const char* name, char value) { return WriteText(tag, name, &value, 1); }

bool GoXmlReadChar(CGoXmlTag* tag, const char* name, char* value, char defaultValue)
{
    *value = defaultValue;
    CGoXmlTag* element = ReadSource(tag, name);
    if (element == nullptr) {
        return false;
    }
    *value = element->Text().GetLength() > 0 ? element->Text().GetText()[0] : '\0';
    return true;
}

bool GoXmlWriteUChar(CGoXmlTag* tag, const char* name, unsigned char value)
{
    return GoXmlWriteChar(tag, name, static_cast<char>(value));
}

bool GoXmlReadUChar(CGoXmlTag* tag, const char* name, unsigned char* value, unsigned char defaultValue)
{
    char read = 0;
    // The default passes through char and back, so every unsigned value survives the round trip.
    const bool found = GoXmlReadChar(tag, name, &read, static_cast<char>(defaultValue));
    *value = static_cast<unsigned char>(read);
    return found;
}

bool GoXmlReadCharBuffer(CGoXmlTag* tag, const char* name, char* buffer, int size, const char* defaultValue)
{
    if (buffer == nullptr || size <= 0) {
        return false;
    }
    // Copies at most size bytes and then forces the last byte to 0. With size 4 and text "abcdef",
    // "abcd" is copied and then cut to "abc"; with text "ab", a 0 follows at index 2.
    const auto copy = [buffer, size](const char* text) {
        const size_t length = std::min(std::strlen(text), static_cast<size_t>(size));
        std::memcpy(buffer, text, length);
        if (length < static_cast<size_t>(size)) {
            buffer[length] = '\0';
        }
        buffer[size - 1] = '\0';
    };
    // The default goes in first, so the buffer holds it whenever the element is missing.
    copy(defaultValue ? defaultValue : "");
    CGoXmlTag* element = ReadSource(tag, name);
    if (element == nullptr) {
        return false;
    }
    copy(element->Text().c_str());
    return true;
}

bool GoXmlWriteString(CGoXmlTag* tag, const char* name, const char* value)
{
    CGoXmlTag* element = WriteTarget(tag, name);
    if (element == nullptr) {
        return false;
    }
    // Null is written as the empty text, so a later read gives "" and not the reader's default.
    element->Text().Assign(value ? value : "");
    return true;
}

bool GoXmlReadString(CGoXmlTag* tag, const char* name, std::string& value, const char* defaultValue)
{
    value = defaultValue ? defaultValue : "";
    CGoXmlTag* element = ReadSource(tag, name);
    if (element == nullptr) {
        return false;
    }
    // A wide element is decoded to UTF-16 and converted to UTF-8. If the Base64 does not decode,
    // the reader returns false and the value keeps the default.
    if (IsWideElement(element)) {
        std::optional<std::wstring> wide = DecodeWide(element->Text());
        if (!wide) {
            return false;
        }
        value = vmplat::WideToUtf8(*wide);
        return true;
    }
    value = element->Text().c_str();
    return true;
}

bool GoXmlSetWideText(CGoXmlTag* element, const wchar_t* value)
{
    if (element == nullptr || value == nullptr) {
        return false;
    }
    const std::vector<std::uint8_t> bytes = vmplat::WideToUtf16LE(value);
    // Keeps the byte count within the int that GoBase64Encode takes.
    if (bytes.size() > static_cast<size_t>(INT_MAX / 2)) {
        return false;
    }
    // The element is marked as wide and its text emptied before the Base64 encoding is written
    // into it.
    element->SetAttribute("CharSet", "U");
    element->Text().Assign("", 0);
    return GoBase64Encode(element->Text(), bytes.data(), static_cast<int>(bytes.size()));
}

bool GoXmlWriteWString(CGoXmlTag* tag, const char* name, const wchar_t* value)
{
    // The test is loaded once and called on the calling thread for each write, so its answer can
    // differ from one thread to another.
    GoXmlNarrowPeerTest narrowPeer = g_narrowPeerTest.load();
    // A null value skips the narrow path and, past WriteTarget, returns false.
    if (value != nullptr && narrowPeer != nullptr && narrowPeer()) {
        return GoXmlWriteString(tag, name, vmplat::WideToUtf8(value).c_str());
    }
    CGoXmlTag* element = WriteTarget(tag, name);
    if (element == nullptr || value == nullptr) {
        return false;
    }
    return GoXmlSetWideText(element, value);
}

bool GoXmlWriteWString(CGoXmlTag* tag, const char* name, const std::wstring& value)
{
    return GoXmlWriteWString(tag, name, value.c_str());
}

bool GoXmlReadWString(CGoXmlTag* tag, const char* name, std::wstring& value, const wchar_t* defaultValue)
{
    value = defaultValue ? defaultValue : L"";
    CGoXmlTag* element = ReadSource(tag, name);
    if (element == nullptr) {
        return false;
    }
    if (IsWideElement(element)) {
        std::optional<std::wstring> wide = DecodeWide(element->Text());
        if (!wide) {
            return false;
        }
        value = std::move(*wide);
        return true;
    }
    // Text without CharSet="U" is taken as UTF-8 and converted.
    value = vmplat::Utf8ToWide(element->Text().c_str());
    return true;
}

std::string GoXmlDoubleText(double value)
{
    // Fixed notation with six decimals can need over 300 characters (about 317 for the largest
    // double), hence the 400-byte buffer.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    // On a conversion error the text is "0.000000", so the writer never fails on the number
    // itself.
    if (result.ec != std::errc()) {
        return "0.000000";
    }
    return std::string(buffer, result.ptr);
}

double GoXmlParseDouble(const char* text)
{
    // strtod's own rules, but always with the C locale's decimal point.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // If the C locale could not be created, every parse gives 0.
    if (text == nullptr || cLocale == static_cast<locale_t>(nullptr)) {
        return 0.0;
    }
    return strtod_l(text, nullptr, cLocale);
}

bool GoXmlWriteDouble(CGoXmlTag* tag, const char* name, double value)
{
    return WriteText(tag, name, GoXmlDoubleText(value));
}

bool GoXmlReadDouble(CGoXmlTag* tag, const char* name, double* value, double defaultValue)
{
    return ReadNumber<double>(tag, name, value, defaultValue, GoXmlParseDouble);
}

bool GoXmlWriteBool(CGoXmlTag* tag, const char* name, bool value)
{
    return WriteText(tag, name, value ? std::string("true") : std::string("false"));
}

bool GoXmlReadBool(CGoXmlTag* tag, const char* name, bool* value, bool defaultValue)
{
    *value = defaultValue;
    CGoXmlTag* element = ReadSource(tag, name);
    if (element == nullptr) {
        return false;
    }
    *value = GoXmlNameEquals(element->Text().c_str(), "true");
    return true;
}

bool GoXmlWriteGuid(CGoXmlTag* tag, const char* name, const GUID& value)
{
    char text[kGoGuidTextLength + 1];
    GoGuidToString(value, text);
    // Exactly kGoGuidTextLength characters go into the text, so the buffer's terminator is not
    // stored.
    return WriteText(tag, name, text, static_cast<int>(kGoGuidTextLength));
}

bool GoXmlReadGuid(CGoXmlTag* tag, const char* name, GUID* value, const GUID& defaultValue)
{
    *value = defaultValue;
    CGoXmlTag* element = ReadSource(tag, name);
    if (element == nullptr) {
        return false;
    }
    GUID read;
    // The GUID is parsed into a temporary, so text that does not parse leaves the default in
    // place.
    if (!GoStringToGuid(element->Text().c_str(), &read)) {
        return false;
    }
    *value = read;
    return true;
}

bool GoXmlWriteAddress(CGoXmlTag* tag, const char* name, DWORD value)
{
    // Sign-extends through int32 and LONGLONG: 0x80000000 becomes 0xFFFFFFFF80000000, while 0x1234
    // stays 0x1234.
    const auto extended = static_cast<ULONGLONG>(static_cast<LONGLONG>(static_cast<std::int32_t>(value)));
    char text[17];
    // The most significant nibble comes first: 0x1234 gives "0000000000001234". Only 16 characters
    // are passed on, so the 17th byte is never used.
    for (int i = 15; i >= 0; --i) {
        text[15 - i] = kHexDigits[(extended >> (4 * i)) & 0xF];
    }
    return WriteText(tag, name, text, 16);
}

bool GoXmlReadAddress(CGoXmlTag* tag, const char* name, DWORD* value, DWORD defaultValue)
{
    *value = defaultValue;
    CGoXmlTag* element = ReadSource(tag, name);
    if (element == nullptr) {
        return false;
    }
    const char* text = GoSkipCSpace(element->Text().c_str());
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // "0x" is skipped only when a hexadecimal digit follows; "0x" alone parses as "0", stops at
    // 'x', and gives 0.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && kHexValue[static_cast<unsigned char>(text[2])] >= 0) {
        text += 2;
    }
    ULONGLONG read = 0;
    // Base 16 accepts upper- and lower-case digits, and parsing stops at the first character that
    // is not a digit.
    auto result = std::from_chars(text, text + std::strlen(text), read, 16);
    // Only text with no leading hexadecimal digit gets here.
    if (result.ec == std::errc::invalid_argument) {
        return false;  // not hexadecimal: the default stays
    }
    // More than 16 significant digits saturate to all bits set, which becomes 0xFFFFFFFF after
    // truncation.
    if (result.ec == std::errc::result_out_of_range) {
        read = std::numeric_limits<ULONGLONG>::max();
    }
    if (negative) {
        read = ~read + 1;
    }
    *value = static_cast<DWORD>(read);
    return true;
}

bool GoXmlWriteDate(CGoXmlTag* tag, const char* name, const CGoDate& value)
{
    return GoXmlWriteLong(tag, name, value.GetDayNumber());
}

bool GoXmlReadDate(CGoXmlTag* tag, const char* name, CGoDate* value, const CGoDate& defaultValue)
{
    LONG dayNumber = 0;
    // The default travels as a day number, so *value is always assigned: from the text when found,
    // else from the default.
    const bool found = GoXmlReadLong(tag, name, &dayNumber, defaultValue.GetDayNumber());
    *value = CGoDate(dayNumber);
    return found;
}

bool GoXmlWriteTime(CGoXmlTag* tag, const char* name, const CGoTime& value)
{
    return GoXmlWriteLong(tag, name, value.GetSeconds());
}

bool GoXmlReadTime(CGoXmlTag* tag, const char* name, CGoTime* value, const CGoTime& defaultValue)
{
    LONG seconds = 0;
    const bool found = GoXmlReadLong(tag, name, &seconds, defaultValue.GetSeconds());
    *value = CGoTime(seconds);
    return found;
}

namespace {

// The element of a composite value: always a new one, also for an empty name.
CGoXmlTag* CompositeTarget(CGoXmlTag* tag, const char* name)
{
    // Unlike WriteTarget, a null or empty name still adds a child (named ""), because the fields
    // need an element of their own.
    return tag != nullptr ? tag->AddChild(name ? name : "") : nullptr;
}

// The high part ("H", required) and the low part ("L", 0 when missing).
template <typename High>
bool ReadSplit(CGoXmlTag* tag, const char* name, High* high, DWORD* low)
{
    CGoXmlTag* element = ReadSource(tag, name);
    if (element == nullptr) {
        return false;
    }
    // The high part is required; without it the read fails before *high or *low is touched.
    CGoXmlTag* highElement = element->FindChild("H");
    if (highElement == nullptr) {
        return false;
    }
    *high = static_cast<High>(Parse32(highElement->Text().c_str()));
    ULONG lowValue = 0;
    // A missing "L" leaves 0 because the default is 0, and the result of the read is ignored.
    GoXmlReadULong(element, "L", &lowValue, 0);
    *low = lowValue;
    return true;
}

}  // namespace

bool GoXmlWriteRect(CGoXmlTag* tag, const char* name, const RECT& value)
{
    CGoXmlTag* element = CompositeTarget(tag, name);
    if (element == nullptr) {
        return false;
    }
    // The && chain stops at the first field that fails. Fields written before it stay in the new
    // element.
    return GoXmlWriteLong(element, "Top", value.top) && GoXmlWriteLong(element, "Left", value.left) &&
           GoXmlWriteLong(element, "Bottom", value.bottom) && GoXmlWriteLong(element, "Right", value.right);
}

bool GoXmlReadRect(CGoXmlTag* tag, const char* name, RECT* value)
{
    CGoXmlTag* element = ReadSource(tag, name);
    if (element == nullptr) {
        return false;
    }
    // Read into a temporary, so *value changes only when all four fields are present.
    RECT read;
    if (!GoXmlReadLong(element, "Top", &read.top, 0) || !GoXmlReadLong(element, "Left", &read.left, 0) ||
        !GoXmlReadLong(element, "Bottom", &read.bottom, 0) || !GoXmlReadLong(element, "Right", &read.right, 0)) {
        return false;
    }
    *value = read;
    return true;
}

bool GoXmlWriteULargeInteger(CGoXmlTag* tag, const char* name, const ULARGE_INTEGER& value)
{
    CGoXmlTag* element = CompositeTarget(tag, name);
    // QuadPart 0x100000002 is written as H "1" and L "2"; a low part of 2^31 or more is written
    // negative by GoXmlWriteULong.
    return element != nullptr && GoXmlWriteULong(element, "H", static_cast<ULONG>(value.QuadPart >> 32)) &&
           GoXmlWriteULong(element, "L", static_cast<ULONG>(value.QuadPart));
}

bool GoXmlReadULargeInteger(CGoXmlTag* tag, const char* name, ULARGE_INTEGER* value)
{
    DWORD high = 0;
    DWORD low = 0;
    if (!ReadSplit(tag, name, &high, &low)) {
        return false;
    }
    // The high part is widened before the shift so it is not shifted within 32 bits.
    value->QuadPart = (static_cast<ULONGLONG>(high) << 32) | low;
    return true;
}

bool GoXmlWriteLuid(CGoXmlTag* tag, const char* name, const LUID& value)
{
    CGoXmlTag* element = CompositeTarget(tag, name);
    // HighPart is signed and LowPart unsigned; both are read back through Parse32 in ReadSplit.
    return element != nullptr && GoXmlWriteLong(element, "H", value.HighPart) &&
           GoXmlWriteULong(element, "L", value.LowPart);
}

bool GoXmlReadLuid(CGoXmlTag* tag, const char* name, LUID* value)
{
    LONG high = 0;
    DWORD low = 0;
    if (!ReadSplit(tag, name, &high, &low)) {
        return false;
    }
    value->HighPart = high;
    value->LowPart = low;
    return true;
}

bool GoXmlWriteLargeInteger(CGoXmlTag* tag, const char* name, const LARGE_INTEGER& value)
{
    CGoXmlTag* element = CompositeTarget(tag, name);
    // Shifting the unsigned bits avoids the sign-dependent shift of a negative value: -1 gives H
    // "-1" and L "-1".
    const auto bits = static_cast<ULONGLONG>(value.QuadPart);
    return element != nullptr && GoXmlWriteLong(element, "H", static_cast<LONG>(bits >> 32)) &&
           GoXmlWriteULong(element, "L", static_cast<ULONG>(bits));
}

bool GoXmlReadLargeInteger(CGoXmlTag* tag, const char* name, LARGE_INTEGER* value)
{
    LONG high = 0;
    DWORD low = 0;
    if (!ReadSplit(tag, name, &high, &low)) {
        return false;
    }
    // The high part goes through uint32 so that a negative value does not sign-extend over the
    // upper half before the OR. H -1 and L 0xFFFFFFFF give 0xFFFFFFFFFFFFFFFF, that is -1.
    value->QuadPart = static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<std::uint32_t>(high)) << 32) | low);
    return true;
}

bool GoXmlWriteHex(CGoXmlTag* tag, const char* name, const void* data, int count)
{
    // Arguments are checked before any element is created. Capping count at INT_MAX/2 keeps the
    // 2*count reservation within int.
    if (count < 0 || (count > 0 && data == nullptr) || count > INT_MAX / 2) {
        return false;
    }
    CGoXmlTag* element = WriteTarget(tag, name);
    if (element == nullptr) {
        return false;
    }
    CGoXmlString& text = element->Text();
    text.Reserve(2 * count);
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int i = 0; i < count; ++i) {
        // The high nibble comes first: the byte 0x3C gives "3C".
        const char pair[2] = {kHexDigits[bytes[i] >> 4], kHexDigits[bytes[i] & 0xF]};
        text.Append(pair, 2);
    }
    return true;
}

bool GoXmlReadHex(CGoXmlTag* tag, const char* name, BYTE* buffer, int* count)
{
    CGoXmlTag* element = ReadSource(tag, name);
    if (element == nullptr || buffer == nullptr || count == nullptr) {
        return false;
    }
    const CGoXmlString& text = element->Text();
    const int length = text.GetLength();
    const auto* chars = reinterpret_cast<const unsigned char*>(text.GetText());
    // An odd length, or more bytes than *count allows, fails before anything is written; an empty
    // text succeeds with a count of 0.
    if (length % 2 != 0 || length / 2 > *count) {
        return false;
    }
    // Every character is checked before decoding, so a bad digit leaves the buffer untouched;
    // lower-case digits are accepted.
    for (int i = 0; i < length; ++i) {
        if (kHexValue[chars[i]] < 0) {
            return false;
        }
    }
    for (int i = 0; i < length / 2; ++i) {
        buffer[i] = static_cast<BYTE>((kHexValue[chars[2 * i]] << 4) | kHexValue[chars[2 * i + 1]]);
    }
    *count = length / 2;
    return true;
}

bool GoXmlWriteBytes(CGoXmlTag* tag, const char* name, const void* data, DWORD size, bool compress)
{
    CGoXmlTag* element = WriteTarget(tag, name);
    if (element == nullptr || data == nullptr) {
        return false;
    }
    std::unique_ptr<BYTE[]> compressed;
    // The INT_MAX check applies to the bytes actually encoded, which are the compressed ones when
    // compressing.
    if (!PrepareBytes(element, data, size, compress, compressed) || size > static_cast<DWORD>(INT_MAX)) {
        return false;
    }
    return GoBase64Encode(element->Text(), data, static_cast<int>(size));
}

bool GoXmlReadBytes(CGoXmlTag* tag, const char* name, void* buffer, DWORD size, bool compressed)
{
    CGoXmlTag* element = ReadSource(tag, name);
    if (element == nullptr || buffer == nullptr) {
        return false;
    }
    const std::optional<int> available = GoBase64DecodedSize(element->Text());
    if (!available) {
        return false;
    }
    // Uncompressed, the Base64 text must hold exactly size bytes; compressed, it must hold exactly
    // the "size" attribute's count.
    DWORD encoded = size;
    if (compressed) {
        const std::optional<DWORD> compressedSize = CompressedSize(element, static_cast<DWORD>(*available));
        if (!compressedSize) {
            return false;
        }
        encoded = *compressedSize;
    }
    // For example, asking for 12 uncompressed bytes when the text decodes to 10 fails here.
    if (encoded != static_cast<DWORD>(*available)) {
        return false;
    }
    std::vector<BYTE> bytes(encoded);
    if (!GoBase64Decode(element->Text(), bytes.data(), static_cast<int>(encoded))) {
        return false;
    }
    return DeliverBytes(bytes, buffer, size, compressed);
}

bool GoXmlWriteMaskedBytes(CGoXmlTag* tag, const char* name, const void* data, DWORD size, bool compress)
{
    CGoXmlTag* element = WriteTarget(tag, name);
    if (element == nullptr || data == nullptr) {
        return false;
    }
    std::unique_ptr<BYTE[]> compressed;
    // Each byte takes at most two characters, so this cap keeps the reservation and the worst-case
    // text length within int.
    if (!PrepareBytes(element, data, size, compress, compressed) || size > static_cast<DWORD>(INT_MAX / 2 - 1024)) {
        return false;
    }
    CGoXmlString& text = element->Text();
    text.Reserve(text.GetLength() + static_cast<int>(size) + 1024);
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (DWORD i = 0; i < size; ++i) {
        // The mask is the low 8 bits of the position, so it repeats every 256 bytes. A byte 5 at
        // position 5 masks to 0 and is stored as "!0"; a byte 0x20 at position 1 masks to '!' and
        // is stored as "!1".
        const auto masked = static_cast<unsigned char>(bytes[i] ^ (i & 0xFF));
        if (std::optional<unsigned char> substitute = MaskSubstitute(masked)) {
            text.AppendChar(static_cast<char>(kMaskMarker));
            text.AppendChar(static_cast<char>(*substitute));
        } else {
            text.AppendChar(static_cast<char>(masked));
        }
    }
    return true;
}

bool GoXmlReadMaskedBytes(CGoXmlTag* tag, const char* name, void* buffer, DWORD size, bool compressed)
{
    CGoXmlTag* element = ReadSource(tag, name);
    if (element == nullptr || buffer == nullptr) {
        return false;
    }
    const CGoXmlString& text = element->Text();
    DWORD expected = size;
    if (compressed) {
        // Each byte takes at least one character, so the text bounds the size.
        const std::optional<DWORD> compressedSize = CompressedSize(element, static_cast<DWORD>(text.GetLength()));
        if (!compressedSize) {
            return false;
        }
        expected = *compressedSize;
    }
    // The same bound holds uncompressed: if the text has fewer characters than the requested size,
    // it cannot hold that many bytes.
    if (expected > static_cast<DWORD>(text.GetLength())) {
        return false;
    }
    std::vector<BYTE> bytes;
    bytes.reserve(expected);
    const auto* chars = reinterpret_cast<const unsigned char*>(text.GetText());
    for (int i = 0; i < text.GetLength(); ++i) {
        unsigned char value = chars[i];
        // A marker consumes the next character as well; a marker at the end of the text fails.
        if (value == kMaskMarker) {
            if (++i >= text.GetLength()) {
                return false;
            }
            std::optional<unsigned char> original = MaskOriginal(chars[i]);
            if (!original) {
                return false;
            }
            value = *original;
        }
        // Stops as soon as the text holds more bytes than expected, before anything is pushed.
        if (bytes.size() == expected) {
            return false;  // more data than the size says
        }
        // bytes.size() before the push equals the writer's position i, so the same mask is undone.
        bytes.push_back(static_cast<BYTE>(value ^ (bytes.size() & 0xFF)));
    }
    // A text with fewer bytes than expected also fails, and DeliverBytes is not reached.
    if (bytes.size() != expected) {
        return false;
    }
    return DeliverBytes(bytes, buffer, size, compressed);
}

bool GoXmlWriteDocument(CGoXmlTag* tag, const char* name, const CGoXmlDocument& document)
{
    // The element layout is up to CGoXmlDocument::WriteToTag and ReadFromTag; these two functions
    // only forward the call.
    return document.WriteToTag(tag, name);
}

bool GoXmlReadDocument(CGoXmlTag* tag, const char* name, CGoXmlDocument& document)
{
    return document.ReadFromTag(tag, name);
}
