// covers the main window's layout at its default size in each of the four
// languages, opened in the language and switched to it from another: no
// caption, pane text, help text, column title, size, date or state text is
// cut off, no two Standard-bar captions meet, and no button runs into the
// logos; and
// the Standard bar's captions in one line where the window has room; and
// the columns fitted again to the rows a sort brings into view.
#include "FileListTestSupport.h"

#include "VaultionproMobile/frame/QVMToolBar.h"
#include "VaultionproMobile/framework/VmStatusBar.h"
#include "VaultionproMobile/resources/VmLanguage.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/theme/PortvaneTheme.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

using namespace apptest;

namespace {

using Column = CShellListModel::ColumnId;

// Room a header section needs besides its title: the margins and the sort
// arrow the style draws.
constexpr int kHeaderExtra = 24;
// Room a tool button's caption needs besides its text: the style's frame.
constexpr int kButtonExtra = 4;
// The least room between two captions of the Standard bar.
constexpr int kCaptionGap = 8;

// The width a cell of the list needs for the text: the text and the
// style's margins of an item.
int CellRoom(const QTableView& list, const QString& text)
{
    return list.fontMetrics().horizontalAdvance(text) +
           2 * (list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1);
}

// How the window comes to show the language.
enum class Road { Opened, Switched };

struct LayoutCase {
    LANGID language;
    Road road;
};

class LayoutTest : public FileListTest, public testing::WithParamInterface<LayoutCase> {
protected:
    ~LayoutTest() override { App().SetPasswordTitleShown(false); }

    QString Where(const QString& what) const { return VmLanguageSuffix(GetParam().language) + QLatin1Char(' ') + what; }

    // Opens the window in the language, or in another one and then picks
    // the language from the Language bar's list, as a user does.
    void ShowInLanguage()
    {
        const LANGID language = GetParam().language;
        const LANGID start =
            GetParam().road == Road::Opened ? language : (language == kLangSpanish ? kLangRussian : kLangSpanish);
        App().SetLanguage(start);
        OpenMainWindow();
        if (start != language) {
            QComboBox& languages = *Frame().GetLanguageBox();
            emit languages.activated(languages.findData(QVariant::fromValue(language)));
        }
        WaitForStates();
        QApplication::processEvents();
    }

    void ExpectStandardBarWhole();
    void ExpectStatusBarWhole();
    void ExpectListWhole(const std::vector<std::string>& names);
};

void LayoutTest::ExpectStandardBarWhole()
{
    CQVMToolBar& bar = *Frame().GetStandardBar();
    // Where the theme draws the edition logo, the left one of the two.
    const int logosLeft =
        CPortvaneTheme::GetEditionLogoPosition(bar.rect(), CPortvaneTheme(true).GetEditionLogo().size()).x();
    int previousRight = -1;
    QRect first;
    for (QAction* action : bar.actions()) {
        auto* button = qobject_cast<QToolButton*>(bar.widgetForAction(action));
        if (button == nullptr || !action->isVisible()) continue;
        const QString shown = button->text();
        const std::string where = Where(shown).toStdString();
        EXPECT_TRUE(button->isVisible()) << where;
        // The caption is all there, in one line or two.
        const QStringList lines = shown.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.join(QLatin1Char(' ')), action->text()) << where;
        EXPECT_LE(lines.size(), 2) << where;
        const QFontMetrics metrics = button->fontMetrics();
        const int textWidth = metrics.size(Qt::TextShowMnemonic, shown).width();
        EXPECT_LE(textWidth, button->width() - kButtonExtra) << where;
        EXPECT_LE(bar.iconSize().height() + static_cast<int>(lines.size()) * metrics.lineSpacing(), button->height())
            << where;
        // The images stand in one row.
        if (first.isNull()) first = button->geometry();
        EXPECT_EQ(button->geometry().top(), first.top()) << where;
        EXPECT_EQ(button->height(), first.height()) << where;
        EXPECT_FALSE(button->geometry().intersects(bar.GetLogoArea())) << where;
        EXPECT_LT(button->geometry().right(), logosLeft) << where;
        // Captions are centred under their images.
        const int textLeft = button->geometry().left() + (button->width() - textWidth) / 2;
        if (previousRight >= 0) {
            EXPECT_GE(textLeft - previousRight, kCaptionGap) << where;
        }
        previousRight = textLeft + textWidth;
    }
}

void LayoutTest::ExpectStatusBarWhole()
{
    CVmStatusBar& status = *Frame().GetStatusBar();
    int firstPane = status.width();
    for (QLabel* pane : status.findChildren<QLabel*>()) {
        if (!pane->isVisible() || pane->text().isEmpty()) continue;
        EXPECT_LE(pane->fontMetrics().horizontalAdvance(pane->text()), pane->contentsRect().width())
            << Where(pane->text()).toStdString();
        firstPane = std::min(firstPane, pane->x());
    }
    // The help texts the message pane shows: the bars' buttons and the row
    // menu's entries. The pane leaves a margin of 6 on both sides.
    QStringList tips;
    for (QAction* action : Frame().GetStandardBar()->actions()) tips.append(action->statusTip());
    for (UINT id : {IDS_TIP_OPEN, IDS_TIP_OPEN_WITH, IDS_TIP_RENAME, IDS_TIP_TRASH, IDS_TIP_PROPERTIES})
        tips.append(VmLoadString(id));
    for (const QString& tip : tips)
        EXPECT_LE(status.fontMetrics().horizontalAdvance(tip), firstPane - 12) << Where(tip).toStdString();
    QLabel* languageCaption = Frame().GetLanguageBar()->findChild<QLabel*>();
    ASSERT_NE(languageCaption, nullptr);
    EXPECT_LE(languageCaption->fontMetrics().horizontalAdvance(languageCaption->text()),
              languageCaption->contentsRect().width())
        << Where(languageCaption->text()).toStdString();
}

void LayoutTest::ExpectListWhole(const std::vector<std::string>& names)
{
    QHeaderView& header = *List().horizontalHeader();
    const QFontMetrics headerFont(header.font());
    for (int column = 0; column < List().GetModel()->columnCount(); ++column) {
        const QString title = List().GetModel()->headerData(column, Qt::Horizontal).toString();
        EXPECT_LE(headerFont.horizontalAdvance(title) + kHeaderExtra, header.sectionSize(column))
            << Where(title).toStdString();
        EXPECT_LE(header.sectionPosition(column) + header.sectionSize(column), header.viewport()->width())
            << Where(title).toStdString();
    }
    for (const std::string& name : names) {
        for (const Column column :
             {Column::NameColumn, Column::SizeColumn, Column::ModifiedColumn, Column::StatusColumn}) {
            const QString text = Cell(name, column);
            EXPECT_LE(CellRoom(List(), text), header.sectionSize(column)) << Where(text).toStdString();
        }
    }
}

TEST_P(LayoutTest, NothingIsCutOffAtTheDefaultSize)
{
    App().SetPasswordTitleShown(true);
    PutEncrypted(Device("carta.txt"));
    for (const char* name : {"ajena.txt", "notas.txt", "tenida.txt"}) WriteText(Device(name), "plain");
    ShowInLanguage();
    // Every language fits the window the program opens.
    EXPECT_EQ(Frame().size(), CMainFrame::kDefaultSize);

    // Jobs refresh the rows of files they could not change with the states
    // the files have now, longer than any the listing showed: one that
    // another program holds, and one that was encrypted for another user
    // behind the list's back. Each ends in a report.
    QString report;
    Seam().Then(ReadReport(report));
    Seam().Then(ReadReport(report));
    ASSERT_NO_FATAL_FAILURE(EncryptWhileHeld("tenida.txt"));
    PutForeign(Device("ajena.txt"), Bytes(600, 'f'));
    Select({"ajena.txt"});
    View().OnCommand(ID_DECRYPT);
    QApplication::processEvents();
    ASSERT_EQ(Cell("tenida.txt", Column::StatusColumn), VmLoadString(IDS_ACCESS_DENIED));
    ASSERT_EQ(Cell("ajena.txt", Column::StatusColumn), VmLoadString(IDS_STATUS_INVALID_PASSWORD));

    ExpectStandardBarWhole();
    ExpectStatusBarWhole();
    ExpectListWhole({"ajena.txt", "carta.txt", "notas.txt", "tenida.txt"});
}

TEST_F(FileListTest, StandardBarCaptionsTakeOneLineWhereTheWindowHasRoomAndTwoWhereNot)
{
    App().SetLanguage(kLangRussian);
    OpenMainWindow();
    CQVMToolBar& bar = *Frame().GetStandardBar();
    const auto lines = [&bar] {
        QStringList shown;
        for (QAction* action : bar.actions()) {
            if (auto* button = qobject_cast<QToolButton*>(bar.widgetForAction(action)); button && action->isVisible())
                shown.append(button->text());
        }
        return shown.join(QLatin1Char('|')).count(QLatin1Char('\n'));
    };
    ASSERT_GT(lines(), 0);
    Frame().resize(1600, CMainFrame::kDefaultSize.height());
    QApplication::processEvents();
    EXPECT_EQ(lines(), 0);
    Frame().resize(CMainFrame::kDefaultSize);
    QApplication::processEvents();
    EXPECT_GT(lines(), 0);
}

TEST_F(FileListTest, ASortFromTheHeaderFitsTheColumnsToTheRowsItBringsIntoView)
{
    // More files than the list shows, the long name last by name.
    for (int at = 0; at < 60; ++at) WriteText(Device("n" + std::to_string(100 + at) + ".txt"), "plain");
    const std::string longName = "zeta-a-name-longer-than-its-column.txt";
    WriteText(Device(longName), "plain");
    OpenMainWindow();
    QApplication::processEvents();
    QHeaderView& header = *List().horizontalHeader();
    const int needed = CellRoom(List(), QString::fromStdString(longName));
    const int lastInView = List().rowAt(List().viewport()->height() - 1);
    ASSERT_GE(lastInView, 0);
    ASSERT_LT(lastInView, Row(longName));
    ASSERT_LT(header.sectionSize(Column::NameColumn), needed);

    // A click on the Name title sorts through the model.
    header.setSortIndicator(Column::NameColumn, Qt::DescendingOrder);
    ASSERT_EQ(List().rowAt(0), Row(longName));
    QApplication::processEvents();
    EXPECT_GE(header.sectionSize(Column::NameColumn), needed);
}

std::string CaseName(const testing::TestParamInfo<LayoutCase>& row)
{
    return VmLanguageSuffix(row.param.language).toStdString() +
           (row.param.road == Road::Opened ? "_opened" : "_switched_to");
}

INSTANTIATE_TEST_SUITE_P(
    Languages, LayoutTest,
    testing::Values(LayoutCase{kLangGerman, Road::Opened}, LayoutCase{kLangGerman, Road::Switched},
                    LayoutCase{kLangEnglish, Road::Opened}, LayoutCase{kLangEnglish, Road::Switched},
                    LayoutCase{kLangSpanish, Road::Opened}, LayoutCase{kLangSpanish, Road::Switched},
                    LayoutCase{kLangRussian, Road::Opened}, LayoutCase{kLangRussian, Road::Switched}),
    CaseName);

}  // namespace
