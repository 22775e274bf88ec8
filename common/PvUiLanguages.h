// The suite's ten user-interface languages, by primary language id: whether
// a language is one of them, their order, and each one's name in its own
// language for the language choice.
#pragma once

#include "platform/WinTypes.h"

// TRUE when the primary language (the low 10 bits) is one of the ten.
BOOL IsSupportedUiLanguage(LANGID language);
int GetSupportedUiLanguageCount();
// The index-th of 7, 9, 10, 12, 16, 21, 22, 25, 4, 18; 0 outside 0-9.
LANGID GetSupportedUiLanguage(int index);
// The name when the whole value is one of the ten primary ids (so 0x409 has
// none), else "".
const wchar_t* GetLanguageDisplayName(LANGID language);
// The position in the language choice from 1, or -1, by the same rule.
int GetLanguageDisplayOrder(LANGID language);
