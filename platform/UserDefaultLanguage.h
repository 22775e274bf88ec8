// GetUserDefaultLangID: the user's default language as a Windows language id.
// Linux names it by the locale of messages (LC_ALL, else LC_MESSAGES, else
// LANG, the first that is set and not empty), "language_TERRITORY.codeset@
// modifier"; the language and territory are looked up in a table of the
// common Windows language ids. A known language in an unknown territory gives
// the language's default id; "C", "POSIX" and unknown languages give English
// (United States, 0x409), as Windows' own default is.
#pragma once

#include "platform/WinTypes.h"

#include <string_view>

// The id of a locale name as the variables give it.
LANGID LangIdFromLocaleName(std::string_view locale);
LANGID GetUserDefaultLangID();
