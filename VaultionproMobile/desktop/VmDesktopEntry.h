// The desktop entry of an application (a freedesktop ".desktop" file), as far
// as "Open with..." needs it, and its Exec line turned into a program and its
// arguments for one file. The line is split by the desktop-entry quoting
// rules and never handed to a shell, and the file always becomes one
// argument of its own, so no file name, whatever characters it holds, changes
// what is run.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct VmDesktopEntry {
    // The desktop file ID ("org.example.Viewer.desktop") and the file.
    QString id;
    QString path;
    // Name in the language shown, else the untranslated one.
    QString name;
    QString icon;
    // The value with the string escapes (\s \n \t \r \\) undone.
    QString exec;
    QString tryExec;
    QStringList mimeTypes;
    bool isApplication = false;
    bool hidden = false;
    // The program runs in a terminal ("Terminal=true").
    bool terminal = false;
};

// Reads the group "Desktop Entry" of the file; `language` ("es") picks the
// translated Name. False when the file cannot be read or has no such group.
bool VmReadDesktopEntry(const QString& path, const QString& language, VmDesktopEntry& entry);

// The program (first) and its arguments that the entry's Exec line gives for
// the file: quoting undone, %f %F %u %U the file as one argument, %i
// "--icon" and the icon (nothing without one), %c the name, %k the entry's
// file, %% a percent sign, the deprecated %d %D %n %N %v %m removed; a field
// code inside a quoted argument stays as written. Nothing when the line
// breaks the rules: an unclosed quote, a reserved character outside quotes,
// an unknown field code, %F %U %i not standing alone, a second file code, an
// "=" in the program, or no program at all.
std::optional<QStringList> VmSplitExecLine(const VmDesktopEntry& entry, const QString& file);
