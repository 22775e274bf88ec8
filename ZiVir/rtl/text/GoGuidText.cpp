/*
 * GuidToText builds the lower-case form from the braced text of GoGuidToStdString. It drops the
 * braces, lowers the letters and, with the flag set, removes the hyphens. CreateGuidText fills a
 * GUID from getrandom, sets its version and variant bits, and formats it through GuidToText before
 * storing the GUID. GuidTextToPackedGuid picks 32 digits from a braced text by a fixed position
 * table.
 */
#include "ZiVir/rtl/text/GoGuidText.h"

#include <sys/random.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

bool GuidToText(const GUID& guid, std::string& text, unsigned flags)
{
    try {
        std::string braced;
        GoGuidToStdString(guid, braced);
        // Drops the first and last characters, the braces.
        std::string plain = braced.substr(1, braced.size() - 2);
        std::transform(plain.begin(), plain.end(), plain.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        if (flags & kGuidTextNoHyphens) plain.erase(std::remove(plain.begin(), plain.end(), '-'), plain.end());
        text = std::move(plain);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CreateGuidText(GUID* guid, std::string& text, unsigned flags)
{
    BYTE bytes[sizeof(GUID)];
    // A short read or a -1 result makes the call fail with both outputs untouched.
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return false;
    GUID created;
    std::memcpy(&created.Data1, bytes, 4);
    std::memcpy(&created.Data2, bytes + 4, 2);
    std::memcpy(&created.Data3, bytes + 6, 2);
    std::memcpy(created.Data4, bytes + 8, 8);
    // A random GUID: version 4, variant 10xx.
    created.Data3 = static_cast<WORD>((created.Data3 & 0x0FFFu) | 0x4000u);
    created.Data4[0] = static_cast<BYTE>((created.Data4[0] & 0x3Fu) | 0x80u);
    if (!GuidToText(created, text, flags)) return false;
    // The GUID is stored only once its text was made, so the two outputs always agree.
    if (guid) *guid = created;
    return true;
}

std::wstring GuidTextToPackedGuid(std::wstring guidText)
{
    // Positions in "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}": the first three
    // groups reversed, the two digits of each later byte swapped.
    static constexpr std::size_t kPositions[32] = {8,  7,  6,  5,  4,  3,  2,  1,  13, 12, 11, 10, 18, 17, 16, 15,
                                                   21, 20, 23, 22, 26, 25, 28, 27, 30, 29, 32, 31, 34, 33, 36, 35};
    std::wstring packed;
    // Only positions 1-36 are read; the braces and hyphens at 0, 9, 14, 19, 24 and 37 are skipped
    // and not checked.
    if (guidText.size() < 38) return packed;
    packed.reserve(32);
    for (std::size_t position : kPositions) packed += guidText[position];
    return packed;
}
