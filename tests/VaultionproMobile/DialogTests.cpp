// covers the Settings and About dialogs and the start screen.
#include "AppTestSupport.h"

#include "VaultionproMobile/dialogs/AboutDlg.h"
#include "VaultionproMobile/dialogs/SettingsDlg.h"
#include "VaultionproMobile/dialogs/StartButton.h"
#include "VaultionproMobile/dialogs/VMStartScreenControlDlg.h"
#include "VaultionproMobile/dialogs/VMStartScreenDlg.h"
#include "VaultionproMobile/framework/MarkupStatic.h"
#include "VaultionproMobile/resources/VmResourceIds.h"

#include <QApplication>
#include <QDesktopServices>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>
#include <QUrl>

using namespace apptest;

namespace {

// The callback passed to Seam().Then acts on the dialog that the DoModal call below shows.
TEST_F(AppTest, SettingsWithMobileOnlyOffersNothing)
{
    Seam().Then([](QDialog& dialog) {
        for (const char* id : {"1016", "1003", "1017"}) {
            auto* radio = dialog.findChild<QRadioButton*>(QString::fromLatin1(id));
            ASSERT_NE(radio, nullptr);
            EXPECT_FALSE(radio->isEnabled()) << id;
            EXPECT_FALSE(radio->isChecked()) << id;
        }
        Click(dialog, IDOK);
    });
    // With both arguments 0x08, all three radios are disabled and unchecked, and OK leaves the
    // type at 0x08.
    CSettingsDlg settings(0x08, 0x08, nullptr);
    ASSERT_EQ(settings.DoModal(), IDOK);
    EXPECT_EQ(settings.GetCurrentType(), 0x08u);
}

// Starting from 0x1A and 0x0A, radio 1016 is checked and 1017 disabled; choosing 1003 and pressing
// OK gives 0x18.
TEST_F(AppTest, SettingsChoosesAnotherMainType)
{
    Seam().Then([](QDialog& dialog) {
        EXPECT_TRUE(dialog.findChild<QRadioButton*>(QStringLiteral("1016"))->isChecked());
        EXPECT_FALSE(dialog.findChild<QRadioButton*>(QStringLiteral("1017"))->isEnabled());
        dialog.findChild<QRadioButton*>(QStringLiteral("1003"))->click();
        Click(dialog, IDOK);
    });
    CSettingsDlg settings(0x1A, 0x0A, nullptr);
    ASSERT_EQ(settings.DoModal(), IDOK);
    EXPECT_EQ(settings.GetCurrentType(), 0x18u);
}

TEST_F(AppTest, TheAboutBannerFollowsThePicture)
{
    CAboutDlg about;
    EXPECT_EQ(about.GetBannerHeight(), 81);
    about.resize(480, 300);
    const QImage shot = about.grab().toImage();
    // The band's colour left of the picture, white below the band.
    EXPECT_EQ(shot.pixelColor(5, 20), QColor(0xEE, 0xF2, 0xF4));
    // y = 90 lies below the 81-pixel banner, so it must be white.
    EXPECT_EQ(shot.pixelColor(5, 90), QColor(Qt::white));
    // The picture's right edge stands 20 pixels from the dialog's.
    const QImage picture = QImage(QStringLiteral(":/PNG/200")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(picture.size(), QSize(163, 51));
    // Its opaque pixels are in the banner at (480 - 20 - 163, 10), and not one
    // pixel further left.
    const QPoint at(480 - 20 - picture.width(), 10);
    int opaque = 0;
    int matching = 0;
    int matchingShifted = 0;
    // Only fully opaque pixels count, because blended ones depend on the band behind them. Each
    // must match at its place, and fewer must match one pixel to the left, so a picture drawn one
    // pixel off fails.
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor colour = picture.pixelColor(x, y);
            if (colour.alpha() != 255) continue;
            ++opaque;
            if (shot.pixelColor(at + QPoint(x, y)) == colour) ++matching;
            if (shot.pixelColor(at + QPoint(x - 1, y)) == colour) ++matchingShifted;
        }
    }
    // More than 100 opaque pixels keeps the two checks below from passing on a nearly empty
    // picture.
    ASSERT_GT(opaque, 100);
    EXPECT_EQ(matching, opaque);
    EXPECT_LT(matchingShifted, opaque);
}

// Records the web pages the program asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // Registers this object as the https handler, so QDesktopServices::openUrl calls the Open slot
    // instead of a browser; the destructor removes the handler again.
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Open"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;

public slots:
    // Its name must match the "Open" string given to setUrlHandler.
    void Open(const QUrl& url) { opened.append(url); }
};

// Sends a left press and then a release at point, in widget coordinates; after the release no
// button is held.
void Release(QWidget* widget, QPoint point)
{
    QMouseEvent press(QEvent::MouseButtonPress, point, widget->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, widget->mapToGlobal(point), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Sends only the key press, with no release.
void Key(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

struct StartScreenCase {
    const char* name;
    std::function<void(CVMStartScreenDlg&)> act;
    int result;  // 0: still open
    int pagesOpened;
};

class StartScreenTable : public AppTest, public testing::WithParamInterface<StartScreenCase> {};

// If the dialog is still visible after act, the test ends it with 0, so a result of 0 means
// nothing the row did closed it.
TEST_P(StartScreenTable, OnlyIAgreeGoesOn)
{
    const StartScreenCase& row = GetParam();
    UrlRecorder urls;
    bool stillOpen = false;
    Seam().Then([&](QDialog& dialog) {
        auto& startScreen = static_cast<CVMStartScreenDlg&>(dialog);
        EXPECT_EQ(startScreen.size(), QSize(840, 548));
        row.act(startScreen);
        stillOpen = dialog.isVisible();
        if (stillOpen) startScreen.EndDialog(0);
    });
    CVMStartScreenDlg startScreen(App());
    const int result = startScreen.DoModal();
    EXPECT_EQ(stillOpen ? 0 : result, row.result);
    EXPECT_EQ(urls.opened.size(), row.pagesOpened);
    for (const QUrl& url : urls.opened) EXPECT_EQ(url.host(), QStringLiteral("www.quillmere.example"));
}

// Only I Agree gives IDOK. Cancel, a click at (800, 20) in the close spot, and close() give
// IDCANCEL. Enter and Escape leave the dialog open, and a click at (600, 75) in the link rectangle
// or a hyperlink click each open one page.
INSTANTIATE_TEST_SUITE_P(
    Rows, StartScreenTable,
    testing::Values(
        StartScreenCase{"IAgree", [](CVMStartScreenDlg& s) { s.GetControlWindow()->GetAgreeButton()->click(); }, IDOK,
                        0},
        StartScreenCase{"Cancel", [](CVMStartScreenDlg& s) { s.GetControlWindow()->GetCancelButton()->click(); },
                        IDCANCEL, 0},
        StartScreenCase{"CloseSpot", [](CVMStartScreenDlg& s) { Release(s.GetControlWindow(), QPoint(800, 20)); },
                        IDCANCEL, 0},
        StartScreenCase{"Closing", [](CVMStartScreenDlg& s) { s.close(); }, IDCANCEL, 0},
        StartScreenCase{"Enter", [](CVMStartScreenDlg& s) { Key(&s, Qt::Key_Return); }, 0, 0},
        StartScreenCase{"Escape", [](CVMStartScreenDlg& s) { Key(&s, Qt::Key_Escape); }, 0, 0},
        StartScreenCase{"LinkRect", [](CVMStartScreenDlg& s) { Release(s.GetControlWindow(), QPoint(600, 75)); }, 0, 1},
        StartScreenCase{"Hyperlink",
                        [](CVMStartScreenDlg& s) {
                            // The signal is emitted with a placeholder URL, and the host check
                            // above expects the page opened not to be that URL.
                            emit s.GetControlWindow()->GetHyperlink()->anchorClicked(QUrl(QStringLiteral("x")));
                        },
                        0, 1},
        StartScreenCase{"ElsewhereNothing",
                        [](CVMStartScreenDlg& s) { Release(s.GetControlWindow(), QPoint(200, 200)); }, 0, 0}),
    [](const testing::TestParamInfo<StartScreenCase>& row) { return std::string(row.param.name); });

TEST_F(AppTest, TheStartScreenShowsTheAgreementOfTheLanguage)
{
    // The language is set before the dialog is built. The agreement text follows it, while the two
    // button labels stay in English.
    App().SetLanguage(10);
    Seam().Then([](QDialog& dialog) {
        auto& startScreen = static_cast<CVMStartScreenDlg&>(dialog);
        const QString page = startScreen.GetControlWindow()->GetAgreement()->toPlainText();
        EXPECT_TRUE(page.contains(QStringLiteral("Nadie puede recuperar una contraseña perdida")))
            << page.toStdString();
        EXPECT_EQ(startScreen.GetControlWindow()->GetAgreeButton()->text(), QStringLiteral("I Agree"));
        EXPECT_EQ(startScreen.GetControlWindow()->GetCancelButton()->text(), QStringLiteral("Cancel"));
        startScreen.EndDialog(IDCANCEL);
    });
    CVMStartScreenDlg startScreen(App());
    startScreen.DoModal();
}

// The edges checked show (760, 90) is already outside the link rectangle while (759, 89) is in it;
// the grid then samples every 5 pixels across and every 3 down the top 100 rows for any point that
// is in both areas.
TEST_F(AppTest, TheCloseSpotAndTheLinkNeverOverlap)
{
    Seam().Then([](QDialog& dialog) {
        auto& startScreen = static_cast<CVMStartScreenDlg&>(dialog);
        EXPECT_TRUE(startScreen.IsInCloseSpot(QPoint(771, 6)));
        EXPECT_FALSE(startScreen.IsInCloseSpot(QPoint(770, 20)));
        EXPECT_FALSE(startScreen.IsInCloseSpot(QPoint(800, 40)));
        EXPECT_TRUE(startScreen.IsInLinkRect(QPoint(555, 65)));
        EXPECT_TRUE(startScreen.IsInLinkRect(QPoint(759, 89)));
        EXPECT_FALSE(startScreen.IsInLinkRect(QPoint(760, 90)));
        for (int x = 0; x < 840; x += 5) {
            for (int y = 0; y < 100; y += 3) {
                EXPECT_FALSE(startScreen.IsInCloseSpot(QPoint(x, y)) && startScreen.IsInLinkRect(QPoint(x, y)));
            }
        }
        startScreen.EndDialog(IDCANCEL);
    });
    CVMStartScreenDlg startScreen(App());
    startScreen.DoModal();
}

TEST(StartScreenLoader, ReadsImagesOfItsResourceType)
{
    QImage image;
    // Id 7 yields a 111 by 33 image, while id 8 yields false.
    EXPECT_TRUE(CVMStartScreenDlg::LoadImageResource(7, image));
    EXPECT_EQ(image.size(), QSize(111, 33));
    EXPECT_FALSE(CVMStartScreenDlg::LoadImageResource(8, image));
}

// Text set before the widget is ever shown must still be there, with the markup tags removed from
// the plain text.
TEST(MarkupStatic, TextBeforeTheWindowShowsIsKept)
{
    CMarkupStatic markup;
    markup.SetMarkupText(QStringLiteral("<p>one <b>two</b></p>"));
    EXPECT_EQ(markup.toPlainText(), QStringLiteral("one two"));
}

}  // namespace

#include "DialogTests.moc"
