// The string table: every text the user sees, looked up by its number in the
// translation of the current language (Qt's id-based translation, qtTrId).
// The translations are compiled from res/translations at build time; which
// one is current is decided by VmLanguage.h.
#pragma once

#include "platform/WinTypes.h"

#include <QString>

// The text of the number in the current language; empty when the table has
// no text for it.
QString VmLoadString(UINT id);

// A text that counts something, in the form the current language uses for
// that count ("1 file", "2 files"; Russian has three forms): the
// translation's "%n" becomes the count.
QString VmFormatCount(UINT id, unsigned count);

// The text used as a printf format ("%d", "%u", "%s" of UTF-8, "0x%08X").
// Only the program's own texts are formats, never outside input.
template <typename... Args>
QString VmFormatString(UINT id, Args... args)
{
    return QString::asprintf(VmLoadString(id).toUtf8().constData(), args...);
}
