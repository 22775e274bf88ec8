// covers the main window's layout at its default size in each of the four
// languages: no caption, pane text, column title or state text is cut off,
// and no Standard-bar button runs into the logos.
#include "FileListTestSupport.h"

#include "VaultionproMobile/PortvaneTheme.h"
#include "VaultionproMobile/QVMToolBar.h"
#include "VaultionproMobile/VmLanguage.h"
#include "VaultionproMobile/VmResourceIds.h"
#include "VaultionproMobile/VmStatusBar.h"
#include "VaultionproMobile/VmStringTable.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

using namespace apptest;

namespace {

using Column = CShellListModel::ColumnId;

// Room a header section needs besides its title: the margins and the sort
// arrow the style draws.
constexpr int kHeaderExtra = 24;

class LayoutTest : public FileListTest, public testing::WithParamInterface<LANGID> {
protected:
    ~LayoutTest() override
    {
        App().SetPasswordTitleShown(false);
        VmInstallTranslation(kLangEnglish);
    }
    QString Where() const { return VmLanguageSuffix(GetParam()) + QLatin1Char(' '); }
};

TEST_P(LayoutTest, NothingIsCutOffAtTheDefaultSize)
{
    ASSERT_TRUE(VmInstallTranslation(GetParam()));
    App().SetPasswordTitleShown(true);
    PutForeign(Device("ajena.txt"), Bytes(600, 'f'));
    PutEncrypted(Device("carta.txt"));
    WriteText(Device("notas.txt"), "plain");
    OpenMainWindow();
    WaitForStates();
    QApplication::processEvents();

    CQVMToolBar& bar = *Frame().GetStandardBar();
    // Where the theme draws the edition logo, the left one of the two.
    const int logosLeft =
        CPortvaneTheme::GetEditionLogoPosition(bar.rect(), CPortvaneTheme(true).GetEditionLogo().size()).x();
    QRect previous;
    for (QAction* action : bar.actions()) {
        auto* button = qobject_cast<QToolButton*>(bar.widgetForAction(action));
        if (button == nullptr || !action->isVisible()) continue;
        const QString text = action->text();
        EXPECT_LE(button->fontMetrics().horizontalAdvance(text), button->width() - 4) << (Where() + text).toStdString();
        EXPECT_FALSE(button->geometry().intersects(bar.GetLogoArea())) << (Where() + text).toStdString();
        EXPECT_LT(button->geometry().right(), logosLeft) << (Where() + text).toStdString();
        EXPECT_FALSE(button->geometry().intersects(previous)) << (Where() + text).toStdString();
        previous = button->geometry();
    }

    for (QLabel* pane : Frame().GetStatusBar()->findChildren<QLabel*>()) {
        if (!pane->isVisible() || pane->text().isEmpty()) continue;
        EXPECT_LE(pane->fontMetrics().horizontalAdvance(pane->text()), pane->contentsRect().width())
            << (Where() + pane->text()).toStdString();
    }

    QHeaderView& header = *List().horizontalHeader();
    const QFontMetrics headerFont(header.font());
    for (int column = 0; column < List().GetModel()->columnCount(); ++column) {
        const QString title = List().GetModel()->headerData(column, Qt::Horizontal).toString();
        EXPECT_LE(headerFont.horizontalAdvance(title) + kHeaderExtra, header.sectionSize(column))
            << (Where() + title).toStdString();
        EXPECT_LE(header.sectionPosition(column) + header.sectionSize(column), header.viewport()->width())
            << (Where() + title).toStdString();
    }
    const QFontMetrics cellFont(List().font());
    // Room a cell needs besides its text: the style's margins of an item.
    const int kCellExtra = 2 * (List().style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &List()) + 1);
    for (const char* name : {"ajena.txt", "carta.txt", "notas.txt"}) {
        for (const Column column : {Column::NameColumn, Column::StatusColumn}) {
            const QString text = Cell(name, column);
            EXPECT_LE(cellFont.horizontalAdvance(text) + kCellExtra, header.sectionSize(column))
                << (Where() + text).toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, LayoutTest, testing::Values(kLangGerman, kLangEnglish, kLangSpanish, kLangRussian),
                         [](const testing::TestParamInfo<LANGID>& row) {
                             return VmLanguageSuffix(row.param).toStdString();
                         });

}  // namespace
