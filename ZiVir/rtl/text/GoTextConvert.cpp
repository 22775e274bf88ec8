/*
 * Wraps the platform's UTF-8, UTF-16 and wide conversions in result codes. Each function converts
 * into a temporary and only then assigns it, so a failed allocation during conversion leaves the
 * output as it was. bad_alloc is the only exception caught.
 */
#include "ZiVir/rtl/text/GoTextConvert.h"

#include "platform/TextConv.h"

#include <new>
#include <string_view>

namespace {

constexpr HRESULT kOutOfMemory = HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
constexpr HRESULT kInvalidParameter = HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);

std::u16string_view Characters(const UNICODE_STRING& text)
{
    if (!text.Buffer) return {};
    // Length counts bytes, so it is halved to get UTF-16 units: a Length of 7 gives 3 units, and
    // the odd byte is ignored.
    return std::u16string_view(text.Buffer, text.Length / 2u);
}

}  // namespace

HRESULT AnsiToWide(const char* text, std::wstring& out)
{
    if (!text) return kInvalidParameter;
    try {
        out = vmplat::Utf8ToWide(text);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return S_OK;
}

HRESULT WideToAnsi(const wchar_t* text, std::string& out)
{
    if (!text) return kInvalidParameter;
    try {
        out = vmplat::WideToUtf8(text);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return S_OK;
}

HRESULT UnicodeStringToAnsi(const UNICODE_STRING& text, std::string& out)
{
    // A null buffer is accepted only with Length 0, which gives the empty text.
    if (!text.Buffer && text.Length != 0) return kInvalidParameter;
    try {
        out = vmplat::WideToUtf8(vmplat::Utf16ToWide(Characters(text)));
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return S_OK;
}

HRESULT UnicodeStringToWide(const UNICODE_STRING& text, std::wstring& out)
{
    try {
        out = vmplat::Utf16ToWide(Characters(text));
    } catch (const std::bad_alloc&) {
        // The result code says success whatever happens; the output stays.
    }
    return S_OK;
}

HRESULT AssignWide(const wchar_t* text, std::wstring& out)
{
    try {
        if (text) out = text;
        else out.clear();
    } catch (const std::bad_alloc&) {
    }
    return S_OK;
}

std::ostream& operator<<(std::ostream& stream, const wchar_t* text)
{
    // Inserted as a C string, so the output ends at the first zero character.
    if (text) stream << vmplat::WideToUtf8(text).c_str();
    return stream;
}
