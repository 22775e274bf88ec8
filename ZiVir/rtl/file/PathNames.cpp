/*
 * Expands %NAME% environment variables in path texts and compares paths ignoring case, with "/"
 * and "\" treated as the same character. The narrow ExpandEnvironmentPath converts UTF-8 to wide
 * and back around the wide version. The comparisons all go through SameText, which folds each
 * character with FoldCase in a C.UTF-8 locale that is created once.
 */
#include "ZiVir/rtl/file/PathNames.h"

#include "platform/TextConv.h"

#include <locale.h>
#include <clocale>
#include <cstdlib>
#include <cwctype>

namespace {

const std::wstring kProgramData = L"%PROGRAMDATA%";

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Case folding for every script, independent of the process's locale.
wchar_t FoldCase(wchar_t c)
{
    // The locale is created once per process, on the first call; if it is unavailable, only ASCII
    // A to Z are folded.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (unicode) return static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), unicode));
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// Any two separators match, so "a/b" and "A\B" compare equal.
bool SameCharacter(wchar_t a, wchar_t b) { return (IsSeparator(a) && IsSeparator(b)) || FoldCase(a) == FoldCase(b); }

bool SameText(const std::wstring& a, std::size_t aFrom, const std::wstring& b, std::size_t count)
{
    // The caller guarantees that a holds at least aFrom + count characters.
    for (std::size_t i = 0; i < count; ++i) {
        if (!SameCharacter(a[aFrom + i], b[i])) return false;
    }
    return true;
}

bool LookUpVariable(const std::wstring& name, std::wstring& value)
{
    const char* text = std::getenv(vmplat::WideToUtf8(name).c_str());
    if (!text) return false;
    value = vmplat::Utf8ToWide(text);
    return true;
}

}  // namespace

std::wstring GetCommonAppDataFolder() { return L"/var/lib"; }

void ExpandEnvironmentPath(std::wstring& path)
{
    std::wstring expanded;
    std::size_t pos = 0;
    while (pos < path.size()) {
        const std::size_t open = path.find(L'%', pos);
        if (open == std::wstring::npos) break;
        const std::size_t close = path.find(L'%', open + 1);
        if (close == std::wstring::npos) break;
        expanded.append(path, pos, open - pos);
        std::wstring value;
        // Trace: for "50%off%x" with "off" undefined, "%off" is kept and the scan restarts at the
        // second "%". No closing "%" follows, so the text stays unchanged. "%%" gives an empty
        // name and also stays "%%".
        if (close > open + 1 && LookUpVariable(path.substr(open + 1, close - open - 1), value)) {
            expanded += value;
            pos = close + 1;
        } else {
            // Not a variable: keep the text, and let the closing "%" open the
            // next one.
            expanded.append(path, open, close - open);
            pos = close;
        }
    }
    expanded.append(path, pos, std::wstring::npos);
    path = std::move(expanded);

    // Only the first occurrence is replaced, matched case-sensitively, and separators are left
    // alone: "%PROGRAMDATA%\app" becomes "/var/lib\app".
    const std::size_t programData = path.find(kProgramData);
    if (programData == std::wstring::npos) return;
    const std::wstring folder = GetCommonAppDataFolder();
    if (!folder.empty()) path.replace(programData, kProgramData.size(), folder);
}

void ExpandEnvironmentPath(std::string& path)
{
    std::wstring wide = vmplat::Utf8ToWide(path);
    ExpandEnvironmentPath(wide);
    path = vmplat::WideToUtf8(wide);
}

bool IsFileNameOfPath(const std::wstring& name, const std::wstring& path)
{
    std::size_t begin = path.size();
    while (begin > 0 && !IsSeparator(path[begin - 1])) --begin;
    const std::size_t length = path.size() - begin;
    return length == name.size() && SameText(path, begin, name, length);
}

bool PathBeginsWith(const std::wstring& path, const std::wstring& text)
{
    return path.size() >= text.size() && SameText(path, 0, text, text.size());
}

bool IsPathUnderFolder(std::wstring folder, const std::wstring& path)
{
    // Example: folder "/usr" becomes "/usr/", so "/usr/lib" is under it, while "/usr/" itself and
    // "/usrlocal" are not.
    folder += L'/';
    return path.size() > folder.size() && PathBeginsWith(path, folder);
}
