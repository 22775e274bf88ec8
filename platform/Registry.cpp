/*
 * Implements the Win32 registry calls on top of RegHive trees. A handle is a number in a
 * process-wide HandleTable that maps to an OpenKey: a hive, a path from that hive's root, and the
 * access bits asked for when it was opened. Most calls resolve the handle, check those bits, then
 * run a lambda on the node found by path inside the hive's Read or Update callback, so the lookup
 * and the work happen in one step. Public entry points wrap the Impl helpers in Guarded. The
 * narrow variants widen names from UTF-8 and convert text data in both directions.
 */
#include "platform/Registry.h"

#include "platform/GoStdMutex.h"
#include "platform/RegHive.h"
#include "platform/TextConv.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

using vmplat::RegHive;
using vmplat::RegHiveId;
using vmplat::RegKeyNode;
using vmplat::RegKeyPath;
using vmplat::RegValue;

namespace {

// ERROR_SUCCESS is zero, so kOk is zero, which lets the `if (const LONG err = ...) return err;`
// pattern pass only real errors up.
constexpr LONG Result(DWORD error) { return static_cast<LONG>(error); }
constexpr LONG kOk = Result(ERROR_SUCCESS);

// A requested access with any of these bits fails with ERROR_ACCESS_DENIED on a hive whose
// IsWritable is false. The view flags are stripped before the access is stored.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;
constexpr REGSAM kViewFlags = KEY_WOW64_64KEY | KEY_WOW64_32KEY;
// Checked per path segment when keys are created, and on value names when values are set.
constexpr std::size_t kMaxKeyNameChars = 255;
constexpr std::size_t kMaxValueNameChars = 16383;

// What a handle stands for. Handles name their key by path, so a key deleted
// behind a handle is noticed (ERROR_KEY_DELETED) rather than left dangling.
struct OpenKey {
    // The hive is not owned here; it comes from RegHive::Get. The path is relative to that hive's
    // root, and empty means the root itself.
    RegHive* hive = nullptr;
    RegKeyPath path;
    REGSAM access = 0;
};

class HandleTable {
public:
    // Ids start at 0x1000 and step by 4, so the first handle is 0x1000 and the second 0x1004. None
    // of them falls in the predefined range that IsPredefined tests.
    HKEY Add(OpenKey key)
    {
        CGoScopedLock lock(m_mutex);
        // Numbers are never reused, so a closed handle stays invalid.
        const std::uintptr_t id = m_next;
        m_next += 4;
        m_keys.emplace(id, std::move(key));
        return reinterpret_cast<HKEY>(id);
    }

    bool Remove(HKEY key)
    {
        CGoScopedLock lock(m_mutex);
        return m_keys.erase(reinterpret_cast<std::uintptr_t>(key)) != 0;
    }

    // Copies the record out under the lock, so the caller can use it after the lock is released,
    // even if another thread closes the handle meanwhile.
    bool Find(HKEY key, OpenKey& out)
    {
        CGoScopedLock lock(m_mutex);
        const auto it = m_keys.find(reinterpret_cast<std::uintptr_t>(key));
        if (it == m_keys.end()) return false;
        out = it->second;
        return true;
    }

private:
    CGoStdMutex m_mutex;
    std::unordered_map<std::uintptr_t, OpenKey> m_keys GUARDED_BY(m_mutex);
    std::uintptr_t m_next GUARDED_BY(m_mutex) = 0x1000;
};

HandleTable& Handles()
{
    // Never destroyed, like the hives: static destructors may still close keys.
    static HandleTable* const table = new HandleTable;
    return *table;
}

// For example, HKEY_LOCAL_MACHINE is 0x80000002 as an int32, i.e. INT32_MIN + 2, and it stays that
// value when sign-extended to a pointer.
bool IsPredefined(HKEY key)
{
    // Windows' predefined handles are 0x80000000..0x80000060, sign-extended.
    const auto value = reinterpret_cast<std::intptr_t>(key);
    return value >= INT32_MIN && value <= INT32_MIN + 0x60;
}

// The two hive roots must be tested before IsPredefined, because they lie inside its range. A root
// handle resolves to an empty path with KEY_ALL_ACCESS, so every access-bit check passes for it.
LONG Resolve(HKEY key, OpenKey& out)
{
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
        out = OpenKey{&RegHive::Get(key == HKEY_CURRENT_USER ? RegHiveId::CurrentUser : RegHiveId::LocalMachine),
                      {},
                      KEY_ALL_ACCESS};
        return kOk;
    }
    if (IsPredefined(key)) return Result(ERROR_FILE_NOT_FOUND);  // roots without keys here
    if (key == nullptr || !Handles().Find(key, out)) return Result(ERROR_INVALID_HANDLE);
    return kOk;
}

// A name the hive file can hold and give back unchanged: no control
// characters (they could break its lines) and only Unicode scalar values.
bool IsStorableName(std::wstring_view name, std::size_t maxChars)
{
    // The limit counts wchar_t. A code point is refused when it is below 0x20, equal to 0x7F, a
    // surrogate, or above 0x10FFFF.
    if (name.size() > maxChars) return false;
    for (const wchar_t c : name) {
        const auto u = static_cast<std::uint32_t>(c);
        if (u < 0x20 || u == 0x7F || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) return false;
    }
    return true;
}

// Appends the keys named by subKey ("a\b\c", one trailing backslash allowed).
LONG AppendPath(RegKeyPath& path, std::wstring_view subKey)
{
    // An empty subKey adds nothing, so the call acts on the handle's own key. "a\b\" gives
    // ["a","b"]. "a\\b", "\a" and "\" each produce an empty segment and give
    // ERROR_INVALID_PARAMETER.
    if (subKey.empty()) return kOk;
    if (subKey.back() == L'\\') subKey.remove_suffix(1);
    while (true) {
        const auto sep = subKey.find(L'\\');
        const auto name = subKey.substr(0, sep);
        if (name.empty()) return Result(ERROR_INVALID_PARAMETER);
        path.emplace_back(name);
        if (sep == std::wstring_view::npos) return kOk;
        subKey.remove_prefix(sep + 1);
    }
}

// A null name becomes empty, which is the key's default value (and the handle's own key for a
// subKey).
std::wstring_view NameOf(const wchar_t* name)
{
    return name != nullptr ? std::wstring_view(name) : std::wstring_view();
}
std::wstring Widen(const char* name) { return name != nullptr ? vmplat::Utf8ToWide(name) : std::wstring(); }

bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Reads size bytes as UTF-8 and re-encodes them as UTF-16LE bytes. This is how narrow callers'
// text reaches the store.
std::vector<std::uint8_t> Utf16FromNarrow(const BYTE* data, DWORD size)
{
    return vmplat::WideToUtf16LE(vmplat::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size)));
}

// The reverse of Utf16FromNarrow, used when the narrow query functions return text data.
std::vector<std::uint8_t> NarrowFromUtf16(const std::vector<std::uint8_t>& bytes)
{
    const std::string text = vmplat::WideToUtf8(vmplat::Utf16LEToWide(bytes.data(), bytes.size()));
    return {text.begin(), text.end()};
}

// The registry functions report failures as error numbers, never by throwing.
template <class F>
LONG Guarded(F&& body)
{
    // bad_alloc is caught before std::exception because it derives from it; in the other order it
    // would be reported as ERROR_GEN_FAILURE.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return Result(ERROR_NOT_ENOUGH_MEMORY);
    } catch (const std::exception&) {
        return Result(ERROR_GEN_FAILURE);
    }
}

// Runs read on the key of an open handle; ERROR_KEY_DELETED when it is gone.
LONG ReadKey(const OpenKey& key, const std::function<LONG(const RegKeyNode&)>& read)
{
    // The node reference is valid only inside the callback, so read must copy out anything it
    // needs.
    return key.hive->Read([&](const RegKeyNode& root) {
        const RegKeyNode* node = root.Find(key.path);
        return node != nullptr ? read(*node) : Result(ERROR_KEY_DELETED);
    });
}

LONG UpdateKey(const OpenKey& key, const std::function<LONG(RegKeyNode&)>& change)
{
    return key.hive->Update([&](RegKeyNode& root) {
        RegKeyNode* node = root.Find(key.path);
        return node != nullptr ? change(*node) : Result(ERROR_KEY_DELETED);
    });
}

// Copies bytes out as RegQueryValueEx does: a null buffer asks for the size,
// a short one gives ERROR_MORE_DATA with the size needed.
LONG CopyData(const std::vector<std::uint8_t>& bytes, BYTE* data, DWORD* dataSize)
{
    // With a null dataSize nothing is copied and the result is success. Callers reject a non-null
    // data with a null dataSize before they get here.
    if (dataSize == nullptr) return kOk;
    if (bytes.size() > UINT32_MAX) return Result(ERROR_MORE_DATA);
    const auto needed = static_cast<DWORD>(bytes.size());
    if (data != nullptr) {
        // For example, a 10-byte value with *dataSize = 8 sets *dataSize to 10 and gives
        // ERROR_MORE_DATA. A null data pointer sets it to 10 and succeeds.
        if (*dataSize < needed) {
            *dataSize = needed;
            return Result(ERROR_MORE_DATA);
        }
        if (needed != 0) std::memcpy(data, bytes.data(), needed);
    }
    *dataSize = needed;
    return kOk;
}

// Copies a name with its terminator into a buffer of *chars wchar_t; on
// success *chars is the name's length.
LONG CopyName(const std::wstring& name, wchar_t* buffer, DWORD* chars)
{
    // For "abc", *chars = 3 fails with ERROR_MORE_DATA and leaves *chars unchanged. *chars = 4
    // copies four wchar_t and sets *chars to 3.
    if (name.size() + 1 > *chars) return Result(ERROR_MORE_DATA);
    std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    *chars = static_cast<DWORD>(name.size());
    return kOk;
}

void ClearClass(wchar_t* keyClass, DWORD* classChars)
{
    // The terminator is written only when the buffer has room for at least one wchar_t.
    if (keyClass != nullptr && classChars != nullptr && *classChars > 0) keyClass[0] = L'\0';
    if (classChars != nullptr) *classChars = 0;
}

// *result is nulled first, so every failure after this leaves the caller with a null handle.
LONG OpenKeyImpl(HKEY key, std::wstring_view subKey, REGSAM access, PHKEY result)
{
    if (result == nullptr) return Result(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    OpenKey parent;
    if (const LONG err = Resolve(key, parent)) return err;
    OpenKey child{parent.hive, parent.path, access & ~kViewFlags};
    if (const LONG err = AppendPath(child.path, subKey)) return err;

    // The parent is checked first so that a handle whose key was deleted gives ERROR_KEY_DELETED
    // rather than ERROR_FILE_NOT_FOUND.
    const LONG err = parent.hive->Read([&](const RegKeyNode& root) {
        if (root.Find(parent.path) == nullptr) return Result(ERROR_KEY_DELETED);
        return root.Find(child.path) != nullptr ? kOk : Result(ERROR_FILE_NOT_FOUND);
    });
    if (err != kOk) return err;
    // Runs after the existence check, so a missing key is reported as ERROR_FILE_NOT_FOUND even
    // when write rights were asked for.
    if ((child.access & kWriteRights) != 0 && !child.hive->IsWritable()) return Result(ERROR_ACCESS_DENIED);
    *result = Handles().Add(std::move(child));
    return kOk;
}

LONG CreateKeyImpl(HKEY key, std::wstring_view subKey, DWORD options, REGSAM access, PHKEY result, DWORD* disposition)
{
    if (result == nullptr) return Result(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    if ((options & REG_OPTION_VOLATILE) != 0) return Result(ERROR_NOT_SUPPORTED);
    OpenKey parent;
    if (const LONG err = Resolve(key, parent)) return err;
    OpenKey child{parent.hive, parent.path, access & ~kViewFlags};
    if (const LONG err = AppendPath(child.path, subKey)) return err;
    // Only the newly appended segments are checked; the parent's segments already name existing
    // keys.
    for (std::size_t i = parent.path.size(); i < child.path.size(); ++i) {
        if (!IsStorableName(child.path[i], kMaxKeyNameChars)) return Result(ERROR_INVALID_PARAMETER);
    }

    DWORD how = REG_OPENED_EXISTING_KEY;
    // Looked up under Read first, so an existing key opens without the parent needing
    // KEY_CREATE_SUB_KEY.
    LONG err = parent.hive->Read([&](const RegKeyNode& root) {
        if (root.Find(parent.path) == nullptr) return Result(ERROR_KEY_DELETED);
        return root.Find(child.path) != nullptr ? kOk : Result(ERROR_FILE_NOT_FOUND);
    });
    if (err == Result(ERROR_FILE_NOT_FOUND)) {
        if ((parent.access & KEY_CREATE_SUB_KEY) == 0) return Result(ERROR_ACCESS_DENIED);
        err = parent.hive->Update([&](RegKeyNode& root) {
            if (root.Find(parent.path) == nullptr) return Result(ERROR_KEY_DELETED);
            // Another process may have made it since the look above.
            if (root.Find(child.path) == nullptr) how = REG_CREATED_NEW_KEY;
            // Creates every missing key on the way, e.g. "a\b\c" below a parent that has only "a"
            // adds "b" and "c".
            root.CreatePath(child.path);
            return kOk;
        });
    }
    if (err != kOk) return err;
    if ((child.access & kWriteRights) != 0 && !child.hive->IsWritable()) return Result(ERROR_ACCESS_DENIED);
    *result = Handles().Add(std::move(child));
    if (disposition != nullptr) *disposition = how;
    return kOk;
}

LONG QueryValueImpl(HKEY key, std::wstring_view name, const DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize,
                    bool narrow)
{
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) return Result(ERROR_INVALID_PARAMETER);
    OpenKey open;
    if (const LONG err = Resolve(key, open)) return err;
    if ((open.access & KEY_QUERY_VALUE) == 0) return Result(ERROR_ACCESS_DENIED);

    // The value is copied out of the hive, so the conversion and copying below run after Read has
    // returned.
    RegValue value;
    const LONG err = ReadKey(open, [&](const RegKeyNode& node) {
        const RegValue* found = node.FindValue(name);
        if (found == nullptr) return Result(ERROR_FILE_NOT_FOUND);
        value = *found;
        return kOk;
    });
    if (err != kOk) return err;
    // Only text types are converted, and the size reported is that of the UTF-8 bytes, not the
    // stored ones.
    if (narrow && IsTextType(value.type)) value.data = NarrowFromUtf16(value.data);
    if (type != nullptr) *type = value.type;
    return CopyData(value.data, data, dataSize);
}

LONG SetValueImpl(HKEY key, std::wstring_view name, DWORD type, const BYTE* data, DWORD dataSize, bool narrow)
{
    // A null buffer is accepted only with a size of zero, which stores an empty value.
    if (data == nullptr && dataSize != 0) return Result(ERROR_NOACCESS);
    if (!IsStorableName(name, kMaxValueNameChars)) return Result(ERROR_INVALID_PARAMETER);
    OpenKey open;
    if (const LONG err = Resolve(key, open)) return err;
    if ((open.access & KEY_SET_VALUE) == 0) return Result(ERROR_ACCESS_DENIED);

    // Converted before Update, so the conversion runs outside the hive's callback.
    std::vector<std::uint8_t> bytes = (narrow && IsTextType(type)) ? Utf16FromNarrow(data, dataSize)
                                                                   : std::vector<std::uint8_t>(data, data + dataSize);
    return UpdateKey(open, [&](RegKeyNode& node) {
        node.SetValue(name, type, bytes);
        return kOk;
    });
}

// A missing value gives ERROR_FILE_NOT_FOUND. The name is not checked with IsStorableName here.
LONG DeleteValueImpl(HKEY key, std::wstring_view name)
{
    OpenKey open;
    if (const LONG err = Resolve(key, open)) return err;
    if ((open.access & KEY_SET_VALUE) == 0) return Result(ERROR_ACCESS_DENIED);
    return UpdateKey(open,
                     [&](RegKeyNode& node) { return node.RemoveValue(name) ? kOk : Result(ERROR_FILE_NOT_FOUND); });
}

// Deletes the key subKey names below key: only a key without subkeys unless
// tree is set.
LONG DeleteKeyImpl(HKEY key, std::wstring_view subKey, bool tree)
{
    OpenKey parent;
    if (const LONG err = Resolve(key, parent)) return err;
    // An empty subKey leaves target as the handle's own path, so the handle's own key is deleted.
    RegKeyPath target = parent.path;
    if (const LONG err = AppendPath(target, subKey)) return err;
    if (target.empty()) return Result(ERROR_ACCESS_DENIED);  // a hive's root stays

    return parent.hive->Update([&](RegKeyNode& root) {
        if (root.Find(parent.path) == nullptr) return Result(ERROR_KEY_DELETED);
        const RegKeyNode* node = root.Find(target);
        if (node == nullptr) return Result(ERROR_FILE_NOT_FOUND);
        // Returns before anything is removed, so a refused delete leaves the tree unchanged.
        if (!tree && node->SubKeyCount() != 0) return Result(ERROR_ACCESS_DENIED);
        // The name is copied because pop_back destroys the element back() refers to. The parent is
        // then found again by the shortened path.
        const std::wstring name = target.back();
        target.pop_back();
        // Cannot be null: the target's own lookup succeeded, so its parent exists.
        root.Find(target)->RemoveSubKey(name);
        return kOk;
    });
}

}  // namespace

// The options argument is ignored.
LONG RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD, REGSAM access, PHKEY result)
{
    return Guarded([&] { return OpenKeyImpl(key, NameOf(subKey), access, result); });
}

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD, REGSAM access, PHKEY result)
{
    return Guarded([&] { return OpenKeyImpl(key, Widen(subKey), access, result); });
}

// The reserved value, class and security attributes are ignored.
LONG RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD, const wchar_t*, DWORD options, REGSAM access,
                     const SECURITY_ATTRIBUTES*, PHKEY result, DWORD* disposition)
{
    // A null subKey is refused before Guarded runs, whereas open treats null as the handle's own
    // key.
    if (subKey == nullptr) return Result(ERROR_INVALID_PARAMETER);
    return Guarded([&] { return CreateKeyImpl(key, subKey, options, access, result, disposition); });
}

LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD, const char*, DWORD options, REGSAM access,
                     const SECURITY_ATTRIBUTES*, PHKEY result, DWORD* disposition)
{
    if (subKey == nullptr) return Result(ERROR_INVALID_PARAMETER);
    return Guarded([&] { return CreateKeyImpl(key, Widen(subKey), options, access, result, disposition); });
}

// Predefined handles are never in the table, so closing them succeeds without a lookup.
LONG RegCloseKey(HKEY key)
{
    if (IsPredefined(key)) return kOk;
    return Guarded([&] { return Handles().Remove(key) ? kOk : Result(ERROR_INVALID_HANDLE); });
}

// Only checks that the handle resolves.
LONG RegFlushKey(HKEY key)
{
    return Guarded([&] {
        OpenKey open;
        return Resolve(key, open);
    });
}

LONG RegQueryValueExW(HKEY key, const wchar_t* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize)
{
    return Guarded([&] { return QueryValueImpl(key, NameOf(name), reserved, type, data, dataSize, false); });
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize)
{
    return Guarded([&] { return QueryValueImpl(key, Widen(name), reserved, type, data, dataSize, true); });
}

LONG RegSetValueExW(HKEY key, const wchar_t* name, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    return Guarded([&] { return SetValueImpl(key, NameOf(name), type, data, dataSize, false); });
}

LONG RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    return Guarded([&] { return SetValueImpl(key, Widen(name), type, data, dataSize, true); });
}

LONG RegDeleteValueW(HKEY key, const wchar_t* name)
{
    return Guarded([&] { return DeleteValueImpl(key, NameOf(name)); });
}

LONG RegDeleteValueA(HKEY key, const char* name)
{
    return Guarded([&] { return DeleteValueImpl(key, Widen(name)); });
}

LONG RegDeleteKeyW(HKEY key, const wchar_t* subKey)
{
    if (subKey == nullptr) return Result(ERROR_INVALID_PARAMETER);
    return Guarded([&] { return DeleteKeyImpl(key, subKey, false); });
}

LONG RegDeleteKeyA(HKEY key, const char* subKey)
{
    if (subKey == nullptr) return Result(ERROR_INVALID_PARAMETER);
    return Guarded([&] { return DeleteKeyImpl(key, Widen(subKey), false); });
}

// The view and reserved arguments are ignored.
LONG RegDeleteKeyExW(HKEY key, const wchar_t* subKey, REGSAM, DWORD) { return RegDeleteKeyW(key, subKey); }

// A non-null subKey removes that key and everything below it, with no subkey check. A null one
// keeps the key but clears its values and subkeys, which needs KEY_SET_VALUE.
LONG RegDeleteTreeW(HKEY key, const wchar_t* subKey)
{
    if (subKey != nullptr) return Guarded([&] { return DeleteKeyImpl(key, subKey, true); });
    return Guarded([&] {
        OpenKey open;
        if (const LONG err = Resolve(key, open)) return err;
        if ((open.access & KEY_SET_VALUE) == 0) return Result(ERROR_ACCESS_DENIED);
        return UpdateKey(open, [](RegKeyNode& node) {
            node.Clear();
            return kOk;
        });
    });
}

LONG RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* nameChars, DWORD* reserved, wchar_t* keyClass,
                   DWORD* classChars, FILETIME*)
{
    if (name == nullptr || nameChars == nullptr || reserved != nullptr ||
        (keyClass != nullptr && classChars == nullptr)) {
        return Result(ERROR_INVALID_PARAMETER);
    }
    return Guarded([&] {
        OpenKey open;
        if (const LONG err = Resolve(key, open)) return err;
        if ((open.access & KEY_ENUMERATE_SUB_KEYS) == 0) return Result(ERROR_ACCESS_DENIED);
        std::wstring found;
        const LONG err = ReadKey(open, [&](const RegKeyNode& node) {
            // Index counts subkeys in folded-name order. Past the end it gives
            // ERROR_NO_MORE_ITEMS.
            if (index >= node.SubKeyCount()) return Result(ERROR_NO_MORE_ITEMS);
            found = node.SubKeyAt(index).Name();
            return kOk;
        });
        if (err != kOk) return err;
        if (const LONG copied = CopyName(found, name, nameChars)) return copied;
        // The class is cleared only after the name has been copied.
        ClearClass(keyClass, classChars);
        return kOk;
    });
}

LONG RegEnumKeyW(HKEY key, DWORD index, wchar_t* name, DWORD nameChars)
{
    // nameChars is this function's copy, so the size CopyName writes back never reaches the
    // caller.
    return RegEnumKeyExW(key, index, name, &nameChars, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValueW(HKEY key, DWORD index, wchar_t* name, DWORD* nameChars, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* dataSize)
{
    if (name == nullptr || nameChars == nullptr || reserved != nullptr || (data != nullptr && dataSize == nullptr)) {
        return Result(ERROR_INVALID_PARAMETER);
    }
    return Guarded([&] {
        OpenKey open;
        if (const LONG err = Resolve(key, open)) return err;
        if ((open.access & KEY_QUERY_VALUE) == 0) return Result(ERROR_ACCESS_DENIED);
        RegValue value;
        const LONG err = ReadKey(open, [&](const RegKeyNode& node) {
            // Values are indexed in the order they were first set. A name that does not fit
            // returns before type or data are written.
            if (index >= node.Values().size()) return Result(ERROR_NO_MORE_ITEMS);
            value = node.Values()[index];
            return kOk;
        });
        if (err != kOk) return err;
        if (const LONG copied = CopyName(value.name, name, nameChars)) return copied;
        if (type != nullptr) *type = value.type;
        return CopyData(value.data, data, dataSize);
    });
}

LONG RegQueryInfoKeyW(HKEY key, wchar_t* keyClass, DWORD* classChars, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyChars, DWORD* maxClassChars, DWORD* values, DWORD* maxValueNameChars,
                      DWORD* maxValueBytes, DWORD* securityDescriptorBytes, FILETIME*)
{
    if (reserved != nullptr || (keyClass != nullptr && classChars == nullptr)) return Result(ERROR_INVALID_PARAMETER);
    return Guarded([&] {
        OpenKey open;
        if (const LONG err = Resolve(key, open)) return err;
        if ((open.access & KEY_QUERY_VALUE) == 0) return Result(ERROR_ACCESS_DENIED);
        // The maxima count wchar_t without a terminator; dataBytes counts stored bytes (UTF-16LE
        // for wide text).
        std::size_t keyCount = 0, keyChars = 0, valueCount = 0, nameChars = 0, dataBytes = 0;
        const LONG err = ReadKey(open, [&](const RegKeyNode& node) {
            keyCount = node.SubKeyCount();
            for (std::size_t i = 0; i < keyCount; ++i) keyChars = std::max(keyChars, node.SubKeyAt(i).Name().size());
            valueCount = node.Values().size();
            for (const auto& value : node.Values()) {
                nameChars = std::max(nameChars, value.name.size());
                dataBytes = std::max(dataBytes, value.data.size());
            }
            return kOk;
        });
        if (err != kOk) return err;
        ClearClass(keyClass, classChars);
        // Each count is truncated to DWORD, and null outputs are skipped.
        const auto put = [](DWORD* out, std::size_t v) {
            if (out != nullptr) *out = static_cast<DWORD>(v);
        };
        put(subKeys, keyCount);
        put(maxSubKeyChars, keyChars);
        // Class length and security size are always reported as zero.
        put(maxClassChars, 0);
        put(values, valueCount);
        put(maxValueNameChars, nameChars);
        put(maxValueBytes, dataBytes);
        put(securityDescriptorBytes, 0);
        return kOk;
    });
}

namespace vmplat {

void RegistryDropCacheForTest()
{
    // Both hives are reached through RegHive::Get.
    RegHive::Get(RegHiveId::CurrentUser).DropCache();
    RegHive::Get(RegHiveId::LocalMachine).DropCache();
}

// sddl is written only when the key exists and the handle has READ_CONTROL.
LONG RegGetKeySecurityText(HKEY key, std::wstring& sddl)
{
    return Guarded([&] {
        OpenKey open;
        if (const LONG err = Resolve(key, open)) return err;
        if ((open.access & READ_CONTROL) == 0) return Result(ERROR_ACCESS_DENIED);
        return ReadKey(open, [&](const RegKeyNode& node) {
            sddl = node.SecurityText();
            return kOk;
        });
    });
}

LONG RegUpdateKeySecurityText(HKEY key, REGSAM rights, const std::function<LONG(std::wstring& sddl)>& change)
{
    return Guarded([&] {
        OpenKey open;
        if (const LONG err = Resolve(key, open)) return err;
        // Every bit in rights must be present in the handle's access.
        if ((open.access & rights) != rights) return Result(ERROR_ACCESS_DENIED);
        return UpdateKey(open, [&](RegKeyNode& node) {
            std::wstring text = node.SecurityText();
            // Runs inside Update, so reading, changing and storing the text happen in one step. A
            // nonzero result from change stores nothing.
            if (const LONG err = change(text)) return err;
            // Uses the text's own length as the limit, so only its characters are checked, never
            // its size.
            if (!IsStorableName(text, text.size())) return Result(ERROR_INVALID_PARAMETER);
            node.SetSecurityText(std::move(text));
            return kOk;
        });
    });
}

}  // namespace vmplat
