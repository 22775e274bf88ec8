/*
 * Reads the [Desktop Entry] group of a .desktop file and turns its Exec line into an argument list
 * for one file. The work runs in three stages. UnescapeValue undoes the general string escapes as
 * each value is read. SplitWords applies the Exec quoting rules and notes where unquoted field
 * codes stand. VmSplitExecLine then expands or drops those codes and checks the result. A broken
 * rule at any stage gives std::nullopt.
 */
#include "VaultionproMobile/desktop/VmDesktopEntry.h"

#include <QFile>
#include <QStringView>

namespace {

// Characters that may stand in an Exec line only inside double quotes; SplitWords rejects the line
// when one appears outside them.
const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

// The string escapes of a value; other backslashes stay for the Exec quoting.
QString UnescapeValue(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash that ends the value is copied as it is.
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[i + 1].unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        // Example: the value "a\\\\b" becomes "a\\b", which the Exec quoting inside double quotes
        // later turns into a\b.
        case '\\': out += QLatin1Char('\\'); break;
        // Unknown escapes such as \" or \$ keep both characters, so SplitWords still sees the
        // Exec-level escape.
        default: out += value.mid(i, 2); break;
        }
        ++i;
    }
    return out;
}

QStringList SplitList(const QString& value)
{
    // Example: "text/plain; ;image/png;" splits into three pieces; trimming and removeAll leave
    // "text/plain" and "image/png".
    QStringList items = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& item : items) item = item.trimmed();
    items.removeAll(QString());
    return items;
}

// One argument as written: its pieces of text and the field codes that
// stood unquoted in it.
struct Word {
    QString text;
    // Positions in text where an unquoted field code's letter stands, after
    // a '%'.
    QList<qsizetype> codes;
    // Set when any part of the word was in double quotes; it stops %F, %U and %i from counting as
    // standing alone.
    bool quoted = false;
    // Marks that the word exists even when its text is empty, so "" becomes an empty argument
    // instead of nothing.
    bool any = false;
};

// Splits the line into words by the quoting rules; nothing when it breaks
// them.
std::optional<QList<Word>> SplitWords(const QString& line)
{
    QList<Word> words;
    Word word;
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else if (c == QLatin1Char('\\')) {
                // Inside quotes a backslash may escape only ", `, $ or \; any other character
                // after it, or none, breaks the rules.
                if (i + 1 == line.size() || !QStringLiteral("\"`$\\").contains(line[i + 1])) return std::nullopt;
                word.text += line[++i];
            } else {
                // A '%' inside quotes is plain text and is not recorded in codes, so a quoted
                // field code stays as written.
                word.text += c;
            }
            continue;
        }
        // Only a space separates words; a tab outside quotes is reserved and rejects the line
        // below.
        if (c == QLatin1Char(' ')) {
            if (word.any) words.append(word);
            word = Word();
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            word.quoted = true;
            word.any = true;
        } else if (c == QLatin1Char('%')) {
            if (i + 1 == line.size()) return std::nullopt;
            word.text += c;
            // The recorded index is that of the letter, which follows the '%': "%f" gives text
            // "%f" and codes {1}.
            word.codes.append(word.text.size());
            word.text += line[++i];
            word.any = true;
        } else if (kReserved.contains(c)) {
            return std::nullopt;
        } else {
            word.text += c;
            word.any = true;
        }
    }
    if (inQuotes) return std::nullopt;
    if (word.any) words.append(word);
    return words;
}

}  // namespace

bool VmReadDesktopEntry(const QString& path, const QString& language, VmDesktopEntry& entry)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // The entry is reset only after the file opens, so a failed read leaves the caller's entry
    // untouched.
    entry = VmDesktopEntry();
    entry.path = path;
    bool inGroup = false;
    bool found = false;
    QString translatedName;
    const QString nameKey = QStringLiteral("Name[%1]").arg(language);
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header ends the group, so keys from actions or other groups are
            // ignored.
            inGroup = line == QLatin1String("[Desktop Entry]");
            found = found || inGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inGroup || equals < 0) continue;
        const QString key = line.left(equals).trimmed();
        const QString value = UnescapeValue(QStringView(line).mid(equals + 1).trimmed());
        if (key == QLatin1String("Type")) entry.isApplication = value == QLatin1String("Application");
        if (key == QLatin1String("Name")) entry.name = value;
        // Only this exact key matches; the translated name replaces Name after the loop, whichever
        // of the two came first in the file.
        if (key == nameKey) translatedName = value;
        if (key == QLatin1String("Icon")) entry.icon = value;
        if (key == QLatin1String("Exec")) entry.exec = value;
        if (key == QLatin1String("TryExec")) entry.tryExec = value;
        if (key == QLatin1String("MimeType")) entry.mimeTypes = SplitList(value);
        if (key == QLatin1String("Hidden")) entry.hidden = value == QLatin1String("true");
        if (key == QLatin1String("Terminal")) entry.terminal = value == QLatin1String("true");
    }
    if (!translatedName.isEmpty()) entry.name = translatedName;
    // True as soon as the group header appeared, even when the group held no keys.
    return found;
}

std::optional<QStringList> VmSplitExecLine(const VmDesktopEntry& entry, const QString& file)
{
    const std::optional<QList<Word>> words = SplitWords(entry.exec);
    if (!words || words->isEmpty()) return std::nullopt;
    QStringList arguments;
    bool fileGiven = false;
    for (const Word& word : *words) {
        QString argument;
        bool dropped = false;
        qsizetype from = 0;
        for (const qsizetype at : word.codes) {
            // The text between the previous code and this one's '%' is copied; from then skips
            // past the letter. Example: "--file=%f" with codes {8} copies "--file=", adds the file
            // and leaves nothing after it.
            argument += word.text.mid(from, at - 1 - from);
            from = at + 1;
            // Standing alone means the whole word is one unquoted field code, such as %F.
            const bool alone = word.codes.size() == 1 && word.text.size() == 2 && !word.quoted;
            switch (word.text[at].unicode()) {
            case 'f':
            case 'u':
            case 'F':
            case 'U':
                // Only one file code is allowed in the whole line; a line with none gives no
                // argument for the file.
                if (fileGiven) return std::nullopt;
                if ((word.text[at] == QLatin1Char('F') || word.text[at] == QLatin1Char('U')) && !alone)
                    return std::nullopt;
                fileGiven = true;
                argument += file;
                break;
            case 'i':
                if (!alone) return std::nullopt;
                // Added straight to the list, before this word's place, and the word itself is
                // then dropped.
                if (!entry.icon.isEmpty()) arguments << QStringLiteral("--icon") << entry.icon;
                dropped = true;
                break;
            case 'c': argument += entry.name; break;
            case 'k': argument += entry.path; break;
            case '%': argument += QLatin1Char('%'); break;
            case 'd':
            case 'D':
            case 'n':
            case 'N':
            case 'v':
            // A deprecated code alone removes its word; inside a longer word only the code is
            // removed.
            case 'm': dropped = dropped || alone; break;
            default: return std::nullopt;
            }
        }
        argument += word.text.mid(from);
        if (!dropped) arguments.append(argument);
    }
    // The program must be non-empty and hold no '='.
    if (arguments.isEmpty() || arguments.front().isEmpty() || arguments.front().contains(QLatin1Char('=')))
        return std::nullopt;
    return arguments;
}
