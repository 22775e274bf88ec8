/*
 * Keeps the ten supported interface languages in one fixed table of id, native name and position
 * in the language choice, and answers each query by a linear search of that table. Only
 * IsSupportedUiLanguage masks the value down to its primary language first; the name and order
 * lookups need an exact match.
 */
#include "common/PvUiLanguages.h"

#include <iterator>

namespace {

struct UiLanguage {
    LANGID id;
    const wchar_t* displayName;
    int displayOrder;
};

constexpr UiLanguage kLanguages[] = {
    {7, L"Deutsch", 1}, {9, L"English", 2},     {10, L"Español", 7}, {12, L"Français", 3}, {16, L"Italiano", 4},
    {21, L"Polski", 5}, {22, L"Português", 10}, {25, L"Русский", 6}, {4, L"中文", 8},      {18, L"한국어", 9},
};

constexpr LANGID kPrimaryLanguageMask = 0x3FF;

const UiLanguage* FindExact(LANGID language)
{
    for (const UiLanguage& known : kLanguages) {
        if (known.id == language) return &known;
    }
    return nullptr;
}

}  // namespace

BOOL IsSupportedUiLanguage(LANGID language)
{
    // Example: 0x409 masked by 0x3FF gives 9, which is in the table, so the result is TRUE.
    return FindExact(static_cast<LANGID>(language & kPrimaryLanguageMask)) != nullptr ? TRUE : FALSE;
}

int GetSupportedUiLanguageCount() { return static_cast<int>(std::size(kLanguages)); }

LANGID GetSupportedUiLanguage(int index)
{
    // The index follows the table's order, not displayOrder: index 8 gives 4, whose language is
    // shown eighth.
    return index >= 0 && index < GetSupportedUiLanguageCount() ? kLanguages[index].id : 0;
}

const wchar_t* GetLanguageDisplayName(LANGID language)
{
    const UiLanguage* found = FindExact(language);
    return found != nullptr ? found->displayName : L"";
}

int GetLanguageDisplayOrder(LANGID language)
{
    const UiLanguage* found = FindExact(language);
    return found != nullptr ? found->displayOrder : -1;
}
