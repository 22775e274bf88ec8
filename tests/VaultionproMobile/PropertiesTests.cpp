// covers the Properties dialog of a row: the encryption state it names for
// each kind of item, and its two dates in the list's own format.
#include "FileListTestSupport.h"

#include "VaultionproMobile/list/ShellListFormat.h"
#include "VaultionproMobile/list/VmRowMenu.h"
#include "VaultionproMobile/resources/VmResourceIds.h"

#include <QDialog>
#include <QLabel>
#include <QMap>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <optional>

using namespace apptest;

namespace {

class PropertiesTest : public FileListTest {
protected:
    // The dialog's values by their text ids, as the row menu shows it.
    QMap<UINT, QString> ShowProperties(const std::string& name)
    {
        QMap<UINT, QString> shown;
        Seam().ThenMenu(PickMenuEntry(IDS_MENU_PROPERTIES));
        Seam().Then([&](QDialog& dialog) {
            for (QLabel* label : dialog.findChildren<QLabel*>()) {
                if (!label->objectName().isEmpty()) shown[label->objectName().toUInt()] = label->text();
            }
            dialog.accept();
        });
        CVmRowMenu(List(), {Row(name)}).Run(QPoint());
        return shown;
    }
};

TEST_F(PropertiesTest, TheEncryptionLineNamesTheStateOfEachKindOfItem)
{
    WriteText(Device("notas.txt"), "plain");
    PutEncrypted(Device("carta.txt"));
    PutForeign(Device("ajena.txt"), Bytes(600, 'f'));
    ASSERT_EQ(::mkdir(Device("Fotos").c_str(), 0755), 0);
    OpenMainWindow();

    const struct {
        const char* name;
        std::optional<QString> encryption;
    } rows[] = {
        {"notas.txt", QStringLiteral("Not encrypted")},
        {"carta.txt", QStringLiteral("Encrypted (M)")},
        {"ajena.txt", QStringLiteral("Invalid password (M)")},
        // A folder has no state of its own: no such line.
        {"Fotos", std::nullopt},
    };
    for (const auto& row : rows) {
        const QMap<UINT, QString> shown = ShowProperties(row.name);
        EXPECT_EQ(shown.value(IDS_PROP_NAME), QString::fromUtf8(row.name));
        if (row.encryption) {
            EXPECT_EQ(shown.value(IDS_PROP_ENCRYPTION), *row.encryption) << row.name;
        } else {
            EXPECT_FALSE(shown.contains(IDS_PROP_ENCRYPTION)) << row.name;
        }
    }
}

TEST_F(PropertiesTest, BothDatesAreInTheListsFormat)
{
    WriteText(Device("notas.txt"), "plain");
    // Two different days, so that each line shows its own date.
    const std::time_t now = std::time(nullptr);
    const timespec times[2] = {{now - 86400, 0}, {now - 3 * 86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Device("notas.txt").c_str(), times, 0), 0);
    OpenMainWindow();

    const QMap<UINT, QString> shown = ShowProperties("notas.txt");
    struct stat info {};
    ASSERT_EQ(::lstat(Device("notas.txt").c_str(), &info), 0);
    EXPECT_EQ(shown.value(IDS_PROP_MODIFIED), VmFormatModified(now - 3 * 86400));
    // Reading the state may have set the last access: the dialog shows the
    // one it found.
    EXPECT_EQ(shown.value(IDS_PROP_ACCESSED), VmFormatModified(info.st_atim.tv_sec));
    EXPECT_EQ(shown.value(IDS_PROP_MODIFIED),
              List().GetModel()->index(Row("notas.txt"), CShellListModel::ModifiedColumn).data().toString());
}

}  // namespace
