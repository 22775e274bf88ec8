// One open registry key: opens or creates it, reads and writes typed values,
// enumerates subkeys and values, deletes values and key trees, and closes the
// key when it goes away.
//
// Every operation reports success as a boolean and leaves the registry's
// error number in the thread's last error; nothing is logged or thrown.
// Value and subkey names are wide text. The operations marked "narrow" pass
// their text data as UTF-8 (the store keeps strings as UTF-16).
#pragma once

#include "ZiVir/rtl/text/GoGuid.h"
#include "platform/Registry.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

class CGoRegKey {
public:
    CGoRegKey() = default;
    // Takes over the handle.
    explicit CGoRegKey(HKEY key) : m_key(key) {}
    // Opens subKey below parent; on failure the object holds no key.
    CGoRegKey(HKEY parent, const wchar_t* subKey, REGSAM access);
    virtual ~CGoRegKey();

    CGoRegKey(const CGoRegKey&) = delete;
    CGoRegKey& operator=(const CGoRegKey&) = delete;

    // Closes a key the object holds, then opens subKey below parent.
    bool Open(HKEY parent, const wchar_t* subKey, REGSAM access);
    // Closes a key the object holds, then creates subKey (or opens it when it
    // exists).
    bool Create(HKEY parent, const wchar_t* subKey, REGSAM access);
    void Close();
    // Closes a key the object holds and takes over the handle.
    void Attach(HKEY key);
    bool IsOpen() const { return m_key != nullptr; }

    // The name of subkey number index, into a buffer of nameChars wchar_t.
    bool EnumKey(DWORD index, DWORD nameChars, wchar_t* name);
    // Opens subkey number index into child with full access.
    bool OpenSubKeyByIndex(DWORD index, CGoRegKey& child);
    // Name, type and data size of value number index; the name is emptied on
    // failure.
    bool EnumValue(DWORD index, std::wstring& name, DWORD* type, DWORD* dataSize);
    bool DeleteValue(const wchar_t* name);
    // Not recursive: only a key without subkeys can go. Recursive: the whole
    // tree, deepest keys first.
    bool DeleteSubKey(const wchar_t* subKey, bool recursive);

    // Reads. A failed read leaves the output as it was unless said otherwise.
    bool QueryDWORDValue(const wchar_t* name, DWORD* value);
    bool QueryStringValue(const wchar_t* name, std::string& value);  // narrow
    bool QueryStringValue(const wchar_t* name, std::wstring& value);
    // Narrow, into the caller's buffer of size bytes, which is emptied first
    // and always ends with a terminator; ERROR_MORE_DATA when text and
    // terminator do not fit.
    bool QueryStringValue(const wchar_t* name, DWORD size, char* buffer);
    // The raw bytes; *size is the buffer's size in bytes in and the data's out.
    bool QueryValue(const wchar_t* name, DWORD* size, void* data);
    // Allocates the data with malloc into *data (also when the second read
    // fails); the caller frees it with free.
    bool QueryBinaryValue(const wchar_t* name, DWORD* size, void** data);
    // Narrow. Appends the strings to list; a REG_SZ value is split at ";".
    bool QueryMultiStringValue(const wchar_t* name, std::vector<std::string>& list);
    // False with ERROR_INVALID_DATA when the value is not a GUID's text.
    bool QueryGUIDValue(const wchar_t* name, GUID* guid);

    // Writes; each creates or replaces the value. Strings are stored without
    // a terminator.
    bool SetDWORDValue(const wchar_t* name, DWORD value);
    bool SetStringValue(const wchar_t* name, const char* text);  // narrow
    bool SetStringValue(const wchar_t* name, const wchar_t* text);
    bool SetGUIDValue(const wchar_t* name, const GUID& guid);  // narrow
    bool SetBinaryValue(const wchar_t* name, const void* data, DWORD size);
    // Narrow: each string followed by a NUL, and one more NUL at the end.
    bool SetMultiStringValue(const wchar_t* name, const std::vector<std::string>& list);

private:
    HKEY m_key = nullptr;
};
