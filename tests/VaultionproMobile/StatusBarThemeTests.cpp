// covers the status bar's look (CMVStatusBarThemeResource through
// CVmStatusBar), rendered offscreen: the one-pixel line across the top, the
// two gradient bands, no separators between the panes, the message drawn in
// the message pane, and the main window's bar taking its colours from the
// colour file.
#include "FileListTestSupport.h"

#include "VaultionproMobile/framework/VmStatusBar.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/theme/MVStatusBarThemeResource.h"

#include <QImage>
#include <QLabel>

#include <cstdlib>

using namespace apptest;

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 26;

QImage Render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

// Within a few steps of rounding on each channel.
::testing::AssertionResult Near(const QColor& actual, const QColor& expected)
{
    const int tolerance = 6;
    if (std::abs(actual.red() - expected.red()) <= tolerance &&
        std::abs(actual.green() - expected.green()) <= tolerance &&
        std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name().toStdString() << " is not near "
                                         << expected.name().toStdString();
}

// Distance from the colour to each end, to tell which end a row is nearer.
int Distance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

class StatusBarLook : public AppTest {
protected:
    StatusBarLook() : m_bar(nullptr)
    {
        m_look.SetColours(kLine, VmColorGradient{kTopDark, kTopLight, 0.5},
                          VmColorGradient{kBottomDark, kBottomLight, 0.5});
        m_bar.setSizeGripEnabled(false);
        m_bar.SetIndicators({0, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL});
        m_bar.SetLook(&m_look);
        m_bar.resize(kWidth, kHeight);
        m_bar.show();
    }

    const QColor kLine{200, 0, 0};
    const QColor kTopLight{0, 250, 0};
    const QColor kTopDark{0, 0, 250};
    const QColor kBottomLight{250, 250, 0};
    const QColor kBottomDark{0, 250, 250};
    CMVStatusBarThemeResource m_look;
    CVmStatusBar m_bar;
};

TEST_F(StatusBarLook, ALineThenTwoBandsAcrossTheWholeBarWithoutSeparators)
{
    // The panes' captions are left out, so that only the look is drawn.
    for (QLabel* pane : m_bar.findChildren<QLabel*>()) pane->setText(QString());
    const QImage image = Render(m_bar);
    ASSERT_EQ(image.height(), kHeight);

    // Every row is one colour from edge to edge: no separator, frame or
    // pane border breaks it.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 1; x < kWidth; ++x) {
            ASSERT_EQ(image.pixel(x, y), image.pixel(0, y)) << "x " << x << ", y " << y;
        }
    }
    EXPECT_EQ(QColor(image.pixel(0, 0)), kLine);
    // The top band from the top + 1 to the top + 9, light to dark, each
    // row darker than the one above.
    const auto row = [&](int y) { return QColor(image.pixel(0, y)); };
    EXPECT_LT(Distance(row(1), kTopLight), 40);
    EXPECT_LT(Distance(row(8), kTopDark), 40);
    for (int y = 2; y <= 8; ++y) EXPECT_LT(Distance(row(y), kTopDark), Distance(row(y - 1), kTopDark)) << y;
    // The bottom band from there to the bottom.
    EXPECT_LT(Distance(row(9), kBottomLight), 40);
    EXPECT_TRUE(Near(row(kHeight - 1), kBottomDark));
    for (int y = 10; y < kHeight; ++y) EXPECT_LE(Distance(row(y), kBottomDark), Distance(row(y - 1), kBottomDark)) << y;
}

TEST_F(StatusBarLook, TheMessageIsDrawnInTheMessagePaneBeforeTheIndicators)
{
    const QImage empty = Render(m_bar);
    m_bar.showMessage(QStringLiteral("Gives the item a new name"));
    const QImage shown = Render(m_bar);

    int firstIndicator = kWidth;
    for (QLabel* pane : m_bar.findChildren<QLabel*>()) {
        if (pane->isVisible()) firstIndicator = std::min(firstIndicator, pane->x());
    }
    ASSERT_LT(firstIndicator, kWidth);
    int changedLeft = 0;
    int changedRight = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (shown.pixel(x, y) == empty.pixel(x, y)) continue;
            (x < firstIndicator ? changedLeft : changedRight) += 1;
        }
    }
    EXPECT_GT(changedLeft, 0);
    EXPECT_EQ(changedRight, 0);
    // The line stays the look's.
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(QColor(shown.pixel(x, 0)), kLine) << x;
}

class MainWindowStatusBar : public FileListTest {};

TEST_F(MainWindowStatusBar, TakesTheColourFilesStatusBarColours)
{
    OpenMainWindow();
    CVmStatusBar* bar = Frame().GetStatusBar();
    ASSERT_NE(bar, nullptr);
    const QImage image = Render(*bar);
    // StatusBarLine and StatusBarFaceTopLight of QuillmereTheme.ini.
    EXPECT_EQ(QColor(image.pixel(bar->width() / 2, 0)), QColor(160, 178, 196));
    EXPECT_TRUE(Near(image.pixel(bar->width() / 2, 1), QColor(250, 251, 252)));
    EXPECT_TRUE(Near(image.pixel(bar->width() / 2, bar->height() - 1), QColor(208, 219, 229)));
}

}  // namespace
