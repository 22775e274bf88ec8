/*
 * Wraps one registry key handle and turns each registry call's result into a boolean, leaving the
 * error number in the thread's last error through Succeeded or Fail. Open, Create and Attach close
 * a held handle first, so the object owns at most one, and the destructor closes it. Reads ask for
 * the size, allocate, then read again; narrow text goes through the ANSI functions with the value
 * name converted by NarrowName, wide text through the UTF-16 ones. Recursive deletion empties each
 * level before deleting the key itself.
 */
#include "ZiVir/rtl/system/GoRegKey.h"

#include "platform/TextConv.h"
#include "platform/WinError.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Fixed name buffers counted in wchar_t; a longer subkey or value name makes the enumeration call
// fail rather than truncate.
constexpr DWORD kSubKeyNameChars = 2048;  // OpenSubKeyByIndex
constexpr DWORD kValueNameChars = 1024;   // EnumValue
constexpr DWORD kDeleteNameChars = 512;   // recursive DeleteSubKey
constexpr DWORD kGuidTextBytes = 64 * 2;  // QueryGUIDValue: 64 UTF-16 units

// Success, or the registry's error in the last error.
bool Succeeded(LONG error)
{
    // On success the last error is left untouched, so a caller checks it only after false.
    if (error == static_cast<LONG>(ERROR_SUCCESS)) return true;
    SetLastError(static_cast<DWORD>(error));
    return false;
}

bool Fail(DWORD error)
{
    SetLastError(error);
    return false;
}

// The narrow form of a value name for the narrow registry functions; a null
// name (the default value) stays null.
class NarrowName {
public:
    explicit NarrowName(const wchar_t* name)
    {
        if (name != nullptr) m_text = vmplat::WideToUtf8(name);
    }
    const char* Get() const { return m_text ? m_text->c_str() : nullptr; }

private:
    std::optional<std::string> m_text;
};

// The text of string data up to its first terminator; the data carries none
// of its own when it was stored without one.
std::string TextOf(const std::vector<char>& data, DWORD length)
{
    // length never exceeds the buffer the registry filled, so the end iterator stays inside data;
    // without a NUL the whole length is kept.
    const auto end = data.begin() + length;
    return std::string(data.begin(), std::find(data.begin(), end, '\0'));
}

std::wstring WideTextOf(const BYTE* data, DWORD length)
{
    std::wstring text = vmplat::Utf16LEToWide(data, length);
    // find returns npos when there is no NUL and min then keeps the whole text; e.g. UTF-16 text
    // "A", NUL, "B" is cut to "A".
    text.resize(std::min(text.size(), text.find(L'\0')));
    return text;
}

}  // namespace

CGoRegKey::CGoRegKey(HKEY parent, const wchar_t* subKey, REGSAM access) { Open(parent, subKey, access); }

CGoRegKey::~CGoRegKey() { Close(); }

bool CGoRegKey::Open(HKEY parent, const wchar_t* subKey, REGSAM access)
{
    // A key still held would otherwise leak its handle.
    Close();
    return Succeeded(RegOpenKeyExW(parent, subKey, 0, access, &m_key));
}

bool CGoRegKey::Create(HKEY parent, const wchar_t* subKey, REGSAM access)
{
    Close();
    return Succeeded(
        RegCreateKeyExW(parent, subKey, 0, L"", REG_OPTION_NON_VOLATILE, access, nullptr, &m_key, nullptr));
}

void CGoRegKey::Close()
{
    if (m_key == nullptr) return;
    // The handle is dropped before the error is reported, so a failed close still leaves the
    // object empty.
    const LONG error = RegCloseKey(m_key);
    m_key = nullptr;
    Succeeded(error);
}

void CGoRegKey::Attach(HKEY key)
{
    Close();
    m_key = key;
}

bool CGoRegKey::EnumKey(DWORD index, DWORD nameChars, wchar_t* name)
{
    // nameChars is a copy, so the length the call writes back is dropped; the name comes back
    // NUL-terminated in the caller's buffer.
    return Succeeded(RegEnumKeyExW(m_key, index, name, &nameChars, nullptr, nullptr, nullptr, nullptr));
}

bool CGoRegKey::OpenSubKeyByIndex(DWORD index, CGoRegKey& child)
{
    // Closing first means a failed enumeration or open leaves child empty instead of holding an
    // older key.
    child.Close();
    wchar_t name[kSubKeyNameChars];
    if (!EnumKey(index, kSubKeyNameChars, name)) return false;
    return child.Open(m_key, name, KEY_ALL_ACCESS);
}

bool CGoRegKey::EnumValue(DWORD index, std::wstring& name, DWORD* type, DWORD* dataSize)
{
    wchar_t buffer[kValueNameChars];
    DWORD chars = kValueNameChars;
    if (!Succeeded(RegEnumValueW(m_key, index, buffer, &chars, nullptr, type, nullptr, dataSize))) {
        name.clear();
        return false;
    }
    // chars comes back as the name's length without its terminator, which sets the string's
    // length.
    name.assign(buffer, chars);
    return true;
}

bool CGoRegKey::DeleteValue(const wchar_t* name) { return Succeeded(RegDeleteValueW(m_key, name)); }

bool CGoRegKey::DeleteSubKey(const wchar_t* subKey, bool recursive)
{
    if (!recursive) return Succeeded(RegDeleteKeyW(m_key, subKey));

    CGoRegKey child;
    // Only DELETE and subkey enumeration are requested, the rights the loop below uses.
    if (child.Open(m_key, subKey, DELETE | KEY_ENUMERATE_SUB_KEYS)) {
        // Always subkey number 0: each deletion renumbers the rest.
        while (true) {
            wchar_t name[kDeleteNameChars];
            DWORD chars = kDeleteNameChars;
            const LONG error = RegEnumKeyExW(child.m_key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr);
            if (error == static_cast<LONG>(ERROR_NO_MORE_ITEMS)) break;
            if (!Succeeded(error)) return false;
            // Each subkey is emptied by the same recursion before its own deletion; the first
            // failure stops the walk and keeps its error.
            if (!child.DeleteSubKey(name, true)) return false;
        }
    }
    // Tried even when the key could not be opened for enumeration.
    const bool deleted = Succeeded(RegDeleteKeyW(m_key, subKey));
    // The error is saved before child.Close, whose own failure would overwrite it, and restored
    // only when the delete failed.
    const DWORD error = GetLastError();
    child.Close();
    if (!deleted) SetLastError(error);
    return deleted;
}

bool CGoRegKey::QueryDWORDValue(const wchar_t* name, DWORD* value)
{
    if (value == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    DWORD read = 0;
    DWORD size = sizeof(read);
    // size is in and out: 4 bytes offered, the stored length returned; a longer value fails the
    // call.
    if (!Succeeded(RegQueryValueExW(m_key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size))) {
        return false;
    }
    // A shorter value fills only its own bytes, as the registry writes them.
    std::memcpy(value, &read, size);
    return true;
}

bool CGoRegKey::QueryStringValue(const wchar_t* name, std::string& value)
{
    const NarrowName narrow(name);
    DWORD size = 0;
    // The first call only learns the byte size and passes no data buffer.
    if (!Succeeded(RegQueryValueExA(m_key, narrow.Get(), nullptr, nullptr, nullptr, &size))) return false;
    // One spare zero byte beyond the reported size keeps the vector non-empty for a zero-length
    // value.
    std::vector<char> data(static_cast<std::size_t>(size) + 1, '\0');
    BYTE* bytes = reinterpret_cast<BYTE*>(data.data());
    // The second call is offered only size bytes, so a value that grew in between fails with the
    // registry's error.
    if (!Succeeded(RegQueryValueExA(m_key, narrow.Get(), nullptr, nullptr, bytes, &size))) return false;
    value = TextOf(data, size);
    return true;
}

bool CGoRegKey::QueryStringValue(const wchar_t* name, std::wstring& value)
{
    DWORD size = 0;
    if (!Succeeded(RegQueryValueExW(m_key, name, nullptr, nullptr, nullptr, &size))) return false;
    std::vector<BYTE> data(static_cast<std::size_t>(size) + 1, 0);
    if (!Succeeded(RegQueryValueExW(m_key, name, nullptr, nullptr, data.data(), &size))) return false;
    value = WideTextOf(data.data(), size);
    return true;
}

bool CGoRegKey::QueryStringValue(const wchar_t* name, DWORD size, char* buffer)
{
    if (buffer == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (size == 0) return Fail(ERROR_MORE_DATA);
    buffer[0] = '\0';
    const NarrowName narrow(name);
    DWORD length = size;
    if (!Succeeded(RegQueryValueExA(m_key, narrow.Get(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &length))) {
        return false;
    }
    // The value is stored without a terminator: the buffer must hold one too.
    if (length < size) {
        buffer[length] = '\0';
    } else if (std::memchr(buffer, '\0', size) == nullptr) {
        buffer[0] = '\0';
        return Fail(ERROR_MORE_DATA);
    }
    return true;
}

bool CGoRegKey::QueryValue(const wchar_t* name, DWORD* size, void* data)
{
    return Succeeded(RegQueryValueExW(m_key, name, nullptr, nullptr, static_cast<BYTE*>(data), size));
}

bool CGoRegKey::QueryBinaryValue(const wchar_t* name, DWORD* size, void** data)
{
    if (size == nullptr || data == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    DWORD length = 0;
    if (!Succeeded(RegQueryValueExW(m_key, name, nullptr, nullptr, nullptr, &length))) return false;
    // At least one byte, so a zero-length value still yields a block the caller can free.
    void* block = std::malloc(std::max<DWORD>(length, 1));
    if (block == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    *data = block;
    if (!Succeeded(RegQueryValueExW(m_key, name, nullptr, nullptr, static_cast<BYTE*>(block), &length))) return false;
    *size = length;
    return true;
}

bool CGoRegKey::QueryMultiStringValue(const wchar_t* name, std::vector<std::string>& list)
{
    const NarrowName narrow(name);
    // The size of the narrow form: UTF-8 text may be longer than its UTF-16
    // form, so the wide size would not do.
    DWORD size = 0;
    if (!Succeeded(RegQueryValueExA(m_key, narrow.Get(), nullptr, nullptr, nullptr, &size))) return false;
    // A zero size gives an empty vector, and the loop below then finds nothing.
    std::vector<char> data(size);
    DWORD type = REG_NONE;
    // A value that grew since the first call gives ERROR_MORE_DATA.
    if (!Succeeded(
            RegQueryValueExA(m_key, narrow.Get(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size))) {
        return false;
    }
    const auto end = data.begin() + size;
    // A REG_SZ "a;b" becomes "a", NUL, "b" and yields two items, the last ending at the buffer's
    // end rather than at a NUL.
    if (type == REG_SZ) std::replace(data.begin(), end, ';', '\0');
    for (auto it = data.begin(); it != end;) {
        const auto stop = std::find(it, end, '\0');
        // An empty string ends the list: the final NUL of a REG_MULTI_SZ, or a doubled or leading
        // ";" in a REG_SZ, so "a;;b" yields only "a".
        if (stop == it) break;
        list.emplace_back(it, stop);
        it = stop == end ? end : stop + 1;
    }
    return true;
}

bool CGoRegKey::QueryGUIDValue(const wchar_t* name, GUID* guid)
{
    if (guid == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    BYTE data[kGuidTextBytes];
    DWORD size = sizeof(data);
    // Data longer than this buffer fails the read instead of being truncated.
    if (!Succeeded(RegQueryValueExW(m_key, name, nullptr, nullptr, data, &size))) return false;
    GUID parsed;
    // The UTF-16 text is cut at its first NUL and converted to UTF-8 for the parser; *guid is
    // written only when parsing succeeds.
    if (!GoStringToGuid(vmplat::WideToUtf8(WideTextOf(data, size)).c_str(), &parsed)) return Fail(ERROR_INVALID_DATA);
    *guid = parsed;
    return true;
}

bool CGoRegKey::SetDWORDValue(const wchar_t* name, DWORD value)
{
    return Succeeded(RegSetValueExW(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)));
}

bool CGoRegKey::SetStringValue(const wchar_t* name, const char* text)
{
    // A null text stores a string of zero bytes.
    const std::string_view data = text != nullptr ? std::string_view(text) : std::string_view();
    const NarrowName narrow(name);
    return Succeeded(RegSetValueExA(m_key, narrow.Get(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.data()),
                                    static_cast<DWORD>(data.size())));
}

bool CGoRegKey::SetStringValue(const wchar_t* name, const wchar_t* text)
{
    const std::vector<std::uint8_t> data = vmplat::WideToUtf16LE(text != nullptr ? text : L"");
    return Succeeded(RegSetValueExW(m_key, name, 0, REG_SZ, data.data(), static_cast<DWORD>(data.size())));
}

bool CGoRegKey::SetGUIDValue(const wchar_t* name, const GUID& guid)
{
    std::string text;
    GoGuidToStdString(guid, text);
    return SetStringValue(name, text.c_str());
}

bool CGoRegKey::SetBinaryValue(const wchar_t* name, const void* data, DWORD size)
{
    return Succeeded(RegSetValueExW(m_key, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size));
}

bool CGoRegKey::SetMultiStringValue(const wchar_t* name, const std::vector<std::string>& list)
{
    std::string data;
    for (const std::string& item : list) {
        data += item;
        data += '\0';
    }
    // Example: {"a", "b"} becomes "a", NUL, "b", NUL, NUL, five bytes; an empty list becomes a
    // lone NUL.
    data += '\0';
    const NarrowName narrow(name);
    return Succeeded(RegSetValueExA(m_key, narrow.Get(), 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                                    static_cast<DWORD>(data.size())));
}
