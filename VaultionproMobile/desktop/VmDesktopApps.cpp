/*
 * Finds the applications registered for a file's type and starts one for the file. The search
 * reads every .desktop file below the XDG applications folders, or the test folders, with
 * VmReadDesktopEntry. It keeps application entries whose MimeType list meets the file's type set
 * and whose Exec line is valid, then sorts them by name. Starting an application splits its Exec
 * line with VmSplitExecLine. It puts the terminal emulator and "-e" in front when needed and
 * starts the program detached.
 */
#include "VaultionproMobile/desktop/VmDesktopApps.h"

#include "VaultionproMobile/desktop/VmPathText.h"
#include "VaultionproMobile/resources/VmLanguage.h"
#include "encryption/base/VmLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace {

// When not empty, these folders replace the XDG ones in VmApplicationFolders.
QStringList g_testFolders;

QString Environment(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// The file's type with its aliases and every type it derives from.
QSet<QString> TypesOf(const std::string& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(VmPathText(path));
    QSet<QString> names{type.name()};
    for (const QString& name : type.aliases()) names.insert(name);
    // Including ancestors lets an entry for "text/plain" match a file whose own type derives from
    // it.
    for (const QString& name : type.allAncestors()) names.insert(name);
    return names;
}

bool TryExecFound(const QString& program)
{
    // An entry without TryExec needs no check; an absolute name must be executable, and a bare
    // name is looked up in PATH.
    if (program.isEmpty()) return true;
    if (QDir::isAbsolutePath(program)) return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

}  // namespace

QString VmTerminalEmulator()
{
    for (const QString& program : {Environment("TERMINAL"), QStringLiteral("x-terminal-emulator")}) {
        if (program.isEmpty()) continue;
        // An absolute name is taken only if executable; a bare name is searched in PATH, and the
        // first program found wins.
        const QString found = QDir::isAbsolutePath(program) ? (QFileInfo(program).isExecutable() ? program : QString())
                                                            : QStandardPaths::findExecutable(program);
        if (!found.isEmpty()) return found;
    }
    return QString();
}

void VmSetApplicationFoldersForTest(const QStringList& folders) { g_testFolders = folders; }

QStringList VmApplicationFolders()
{
    if (!g_testFolders.isEmpty()) return g_testFolders;
    QString home = Environment("XDG_DATA_HOME");
    // Defaults from the XDG base directory rules when the variables are unset or empty.
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.local/share");
    QString dirs = Environment("XDG_DATA_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
    // The user's folder is first, so its entries hide system entries of the same ID, since the
    // first ID seen is kept.
    QStringList folders{home + QStringLiteral("/applications")};
    // SkipEmptyParts drops the empty pieces that "::" or a trailing ':' would give.
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders.append(dir + QStringLiteral("/applications"));
    return folders;
}

std::vector<VmDesktopEntry> VmFindApplicationsFor(const std::string& path)
{
    const QSet<QString> types = TypesOf(path);
    const QString language = VmLanguageSuffix(VmGetTranslationLanguage());
    QSet<QString> seen;
    std::vector<VmDesktopEntry> found;
    // Without a terminal such a program would start nowhere and linger.
    const bool haveTerminal = !VmTerminalEmulator().isEmpty();
    for (const QString& folder : VmApplicationFolders()) {
        const QDir root(folder);
        QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            // The ID names subfolders with '-': foo/bar.desktop is foo-bar.desktop.
            const QString id = root.relativeFilePath(file).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id)) continue;
            // The ID is marked before the entry is read, so an entry that is hidden, unreadable or
            // no application still hides a later one with the same ID.
            seen.insert(id);
            VmDesktopEntry entry;
            if (!VmReadDesktopEntry(file, language, entry) || !entry.isApplication || entry.hidden) continue;
            entry.id = id;
            const bool handles = std::any_of(entry.mimeTypes.cbegin(), entry.mimeTypes.cend(),
                                             [&](const QString& type) { return types.contains(type); });
            // The placeholder "x" only tests that the Exec line yields a command; the real file is
            // put in at launch.
            if (!handles || !TryExecFound(entry.tryExec) || !VmSplitExecLine(entry, QStringLiteral("x"))) continue;
            if (entry.terminal && !haveTerminal) continue;
            found.push_back(entry);
        }
    }
    // localeAwareCompare orders the names as the user's locale would; std::sort does not keep the
    // order of equal names.
    std::sort(found.begin(), found.end(), [](const VmDesktopEntry& a, const VmDesktopEntry& b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    return found;
}

bool VmLaunchApplication(const VmDesktopEntry& application, const std::string& path)
{
    // A name that is not UTF-8 cannot reach the program through Qt's text.
    if (!VmIsExactText(path)) {
        VmLogError("VmLaunchApplication() - the name is not UTF-8");
        return false;
    }
    const QString file = VmPathText(path);
    std::optional<QStringList> command = VmSplitExecLine(application, file);
    if (!command) {
        VmLogError("VmLaunchApplication() - invalid Exec line in ", application.path.toStdString());
        return false;
    }
    if (application.terminal) {
        const QString terminal = VmTerminalEmulator();
        if (terminal.isEmpty()) {
            VmLogError("VmLaunchApplication() - no terminal emulator for ", application.path.toStdString());
            return false;
        }
        // The two prepends give terminal, "-e", program, arguments, in that order.
        command->prepend(QStringLiteral("-e"));
        command->prepend(terminal);
    }
    // The first element is the program and the rest its arguments, passed as a list, so no shell
    // parses them.
    const bool started = QProcess::startDetached(command->front(), command->mid(1), QDir::tempPath());
    if (!started) VmLogError("VmLaunchApplication() - cannot start ", command->front().toStdString());
    return started;
}
