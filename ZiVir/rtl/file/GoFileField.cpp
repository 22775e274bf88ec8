#include "ZiVir/rtl/file/GoFileField.h"

#include "ZiVir/rtl/except/GoFileIOException.h"
#include "ZiVir/rtl/text/GoNumberText.h"
#include "ZiVir/rtl/text/GoTrim.h"
#include "platform/WinError.h"

#include <cstring>
#include <string>

namespace {

constexpr char kCarriageReturn = '\r';
// A delimited number holds at most this many characters; a longer one is no
// number that could be trusted and reads as the failure value.
constexpr size_t kMaxDelimitedNumber = 1023;

bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Reads one byte; false once the file is in error (which the end sets).
bool ReadFileByte(CGoFile& file, char& c) { return file.Read(&c, 1) == 1; }

// Reads one byte that is not a carriage return.
bool ReadTextByte(CGoFile& file, char& c)
{
    while (ReadFileByte(file, c)) {
        if (c != kCarriageReturn) return true;
    }
    return false;
}

template <typename T>
const char* FieldName()
{
    if constexpr (std::is_same_v<T, DWORD>) return "DWORD";
    else if constexpr (std::is_same_v<T, WORD>) return "WORD";
    else if constexpr (std::is_same_v<T, BYTE>) return "BYTE";
    else return "Double";
}

// The message for a bad byte of a delimited field, followed by that byte.
template <typename T>
std::string DelimitedMessage()
{
    return std::string("Invalid character in ") + FieldName<T>() + " field.";
}

// The message for a fixed-width field, followed by the field's text.
template <typename T>
std::string FixedMessage()
{
    if constexpr (std::is_same_v<T, double>) return DelimitedMessage<T>();
    else return std::string("Invalid character in ") + FieldName<T>() + " field : ";
}

template <typename T>
constexpr T FailureValue()
{
    if constexpr (std::is_same_v<T, double>) return 0.0;
    else return static_cast<T>(~T{0});
}

template <typename T>
T ConvertNumber(const std::string& text)
{
    if constexpr (std::is_same_v<T, double>) return GoStrToDouble(text.c_str());
    else return static_cast<T>(GoStrToULong(text.c_str()));  // cut to the target's width
}

// Reads text into the target until isEnd says a byte ends it (that byte is
// consumed, not stored), the end of the file, or max stored bytes; then ends
// the text and cuts its trailing blanks.
template <typename IsEnd>
void ReadText(CGoFile& file, char* target, int max, IsEnd isEnd)
{
    target[0] = '\0';
    size_t stored = 0;
    char c = 0;
    while (static_cast<int>(stored) < max && ReadTextByte(file, c) && !isEnd(c, stored)) target[stored++] = c;
    target[stored] = '\0';
    GoTrimTrailingBlanks(target);
}

}  // namespace

template <typename T>
CGoFile& CGoTextNumberField<T>::Read(CGoFile& file) const
{
    if constexpr (!std::is_same_v<T, double>) {
        *m_target = FailureValue<T>();
        if (file.IsError()) return file;
    }
    std::string text;
    if (m_width > 0) {
        text.resize(static_cast<size_t>(m_width));
        text.resize(file.Read(text.data(), static_cast<DWORD>(m_width)));
        if (file.IsError()) {
            *m_target = FailureValue<T>();
            return file;
        }
        for (char c : text) {
            if (!IsAscii(c)) throw CGoFileIOException(E_FAIL, FixedMessage<T>().c_str(), text.c_str());
        }
    } else {
        bool tooLong = false;
        char c = 0;
        while (ReadTextByte(file, c) && c != m_delimiter) {
            if (!IsAscii(c)) throw CGoFileIOException(E_FAIL, DelimitedMessage<T>().c_str(), c);
            if (text.size() < kMaxDelimitedNumber) text += c;
            else tooLong = true;
        }
        if (file.IsError() || tooLong) {
            *m_target = FailureValue<T>();
            return file;
        }
    }
    *m_target = ConvertNumber<T>(text);
    return file;
}

template class CGoTextNumberField<DWORD>;
template class CGoTextNumberField<WORD>;
template class CGoTextNumberField<BYTE>;
template class CGoTextNumberField<double>;

CGoFile& CGoTextSkipField::Read(CGoFile& file) const
{
    char c = 0;
    for (int skipped = 0; skipped < m_count && ReadTextByte(file, c) && c != m_delimiter; ++skipped) {
    }
    return file;
}

CGoFile& CGoTextStringField::Read(CGoFile& file) const
{
    if (m_target) {
        ReadText(file, m_target, m_max, [this](char c, size_t) { return c == m_delimiter1 || c == m_delimiter2; });
    }
    return file;
}

CGoFile& CGoTextStringEndField::Read(CGoFile& file) const
{
    if (m_target) {
        // Before anything is stored, the emptied target's NUL is what the end
        // mark's first byte is compared with.
        ReadText(file, m_target, m_max, [this](char c, size_t stored) {
            return c == m_last && (stored > 0 ? m_target[stored - 1] : '\0') == m_previous;
        });
    }
    return file;
}

CGoFile& CGoBinStringIn::Read(CGoFile& file) const
{
    DWORD length = 0;
    file.Read(&length, sizeof(length));
    if (file.IsError()) return file;
    // The length comes from the file: it never sizes the string beyond what
    // the file still holds.
    const ULONGLONG size = file.GetSize64();
    const ULONGLONG position = file.GetPosition();
    if (position > size || length > size - position) {
        m_target.clear();
        SetLastError(ERROR_INVALID_DATA);
        file.m_error = 1;
        return file;
    }
    m_target.resize(length);
    m_target.resize(file.Read(m_target.data(), length));
    return file;
}

CGoFile& CGoBinStringOut::Write(CGoFile& file) const
{
    const char* text = m_text ? m_text : "";
    const size_t length = std::strlen(text) + 1;
    if (length > 0xFFFFFFFFu) {
        SetLastError(ERROR_INVALID_PARAMETER);
        file.m_error = 1;
        return file;
    }
    const DWORD stored = static_cast<DWORD>(length);
    if (file.Write(&stored, sizeof(stored)) == sizeof(stored)) file.Write(text, stored);
    return file;
}
