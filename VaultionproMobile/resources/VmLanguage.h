// The user-interface language: which translation of the string table and
// which agreement page the program shows. Languages are named by their
// primary language id (7 German, 9 English, 10 Spanish, 25 Russian); any
// other id shows English.
#pragma once

#include "platform/WinTypes.h"

#include <QString>

constexpr LANGID kLangGerman = 7;
constexpr LANGID kLangEnglish = 9;
constexpr LANGID kLangSpanish = 10;
constexpr LANGID kLangRussian = 25;

// Replaces the process's translation by that of the language (a
// QCoreApplication must exist), and makes it the default locale. False when the translation cannot be loaded;
// the previous one then stays.
bool VmInstallTranslation(LANGID language);

// The language whose translation is installed (English before any).
LANGID VmGetTranslationLanguage();
// True once a translation is installed.
bool VmHasTranslation();

// The short name resources of a language carry: "de", "en", "es", "ru".
QString VmLanguageSuffix(LANGID language);
