/*
 * Builds the command-bar theme. The constructor loads both logos and the face image chosen by the
 * mode, then RefreshMetrics reads the colour file's Toolbar and StatusBar groups into gradients
 * and hands the status-bar colours to the owned CMVStatusBarThemeResource. FillCommandBar paints a
 * bar from this state: the light face colour, the face image tiled along the bottom by
 * VmTileAlongBottom, and in tool-bar mode the logos placed by the static position helpers. The
 * colour file is reread on each RefreshMetrics, and a key it lacks leaves that gradient invalid.
 */
#include "VaultionproMobile/theme/PortvaneTheme.h"

#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmResources.h"
#include "VaultionproMobile/theme/MVStatusBarThemeResource.h"

#include <QPainter>
#include <QSettings>
#include <QStringList>

#include <algorithm>

namespace {

// RefreshMetrics resets m_faceBackground to this colour at both ends, so FillCommandBar's fill
// never depends on the colour file.
const QColor kFaceBackground(239, 243, 246);
constexpr double kBlendFactor = 0.5;

// "R G B"; an invalid colour when the key is missing or malformed.
QColor ReadColour(const QSettings& file, const char* key)
{
    // Example: "12 34 56" gives QColor(12, 34, 56). "12 34" or "12 34 300" give an invalid colour.
    // Repeated blanks are dropped by SkipEmptyParts.
    const QStringList parts = file.value(QLatin1String(key)).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 3) return QColor();
    int rgb[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        rgb[i] = parts[i].toInt(&ok);
        if (!ok || rgb[i] < 0 || rgb[i] > 255) return QColor();
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}

VmColorGradient ReadGradient(const QSettings& file, const char* darkKey, const char* lightKey)
{
    // If either key is missing or malformed, the gradient is invalid, and FillVertical then draws
    // nothing for it.
    return VmColorGradient{ReadColour(file, darkKey), ReadColour(file, lightKey), kBlendFactor};
}

}  // namespace

void VmTileAlongBottom(QPainter& painter, const QRect& area, const QImage& tile)
{
    if (tile.isNull() || area.isEmpty()) return;
    // Example: a 30-pixel-high image in a 20-pixel-high area gives rows = 20 and source rows 10 to
    // 29, drawn so their last row sits on the area's bottom row. Tiles start every image width
    // from the left edge, and the last one may run past the right edge.
    const int rows = std::min(tile.height(), area.height());
    const QRect source(0, tile.height() - rows, tile.width(), rows);
    for (int x = area.left(); x <= area.right(); x += tile.width())
        painter.drawImage(QPoint(x, area.bottom() + 1 - rows), tile, source);
}

CPortvaneTheme::CPortvaneTheme(bool toolBarMode)
    : m_toolBarMode(toolBarMode),
      m_makerLogo(VmLoadPng(IDB_MAKER_LOGO)),
      m_editionLogo(VmLoadPng(IDB_EDITION_LOGO)),
      m_faceImage(VmLoadNamedImage(toolBarMode ? "DOCKBARFACEHORIZONTAL" : "TOOLBARFACEHORIZONTAL")),
      m_statusBarTheme(std::make_unique<CMVStatusBarThemeResource>())
{
    // Runs in the body, after every member including m_statusBarTheme exists, because
    // RefreshMetrics writes into it.
    RefreshMetrics();
}

// Defined here, where CMVStatusBarThemeResource is a complete type, so the unique_ptr can delete
// it.
CPortvaneTheme::~CPortvaneTheme() = default;

void CPortvaneTheme::RefreshMetrics()
{
    m_faceBackground = VmColorGradient{kFaceBackground, kFaceBackground, kBlendFactor};
    QSettings colours(VmResourcePath(QStringLiteral("INI"), QStringLiteral("QuillmereTheme.ini")),
                      QSettings::IniFormat);
    colours.beginGroup(QStringLiteral("Toolbar"));
    m_toolbarFaceTop = ReadGradient(colours, "ToolbarFaceTopDark", "ToolbarFaceTopLight");
    m_toolbarFaceBottom = ReadGradient(colours, "ToolbarFaceBottomDark", "ToolbarFaceBottomLight");
    m_expandButtonTop = ReadGradient(colours, "ControlToolbarExpandTopDark", "ControlToolbarExpandTopLight");
    m_expandButtonBottom = ReadGradient(colours, "ControlToolbarExpandBottomDark", "ControlToolbarExpandBottomLight");
    colours.endGroup();
    colours.beginGroup(QStringLiteral("StatusBar"));
    m_statusBarTheme->SetColours(ReadColour(colours, "StatusBarLine"),
                                 ReadGradient(colours, "StatusBarFaceTopDark", "StatusBarFaceTopLight"),
                                 ReadGradient(colours, "StatusBarFaceBottomDark", "StatusBarFaceBottomLight"));
    colours.endGroup();
}

bool CPortvaneTheme::FillCommandBar(QPainter& painter, const QRect& bar)
{
    // Checked first, so a theme without a face image paints nothing and leaves m_logosDrawn as it
    // was.
    if (m_faceImage.isNull()) return false;
    painter.fillRect(bar, m_faceBackground.light);
    VmTileAlongBottom(painter, bar, m_faceImage);
    if (m_toolBarMode) {
        // A bar narrower than the logos still draws them, clipped.
        if (!m_makerLogo.isNull()) painter.drawImage(GetMakerLogoPosition(bar, m_makerLogo.size()), m_makerLogo);
        if (!m_editionLogo.isNull())
            painter.drawImage(GetEditionLogoPosition(bar, m_editionLogo.size()), m_editionLogo);
    }
    // Set on every fill that gets this far, also in frame mode where no logo is drawn; nothing
    // sets it back to false.
    m_logosDrawn = true;
    return true;
}

QMargins CPortvaneTheme::GetBarBorders(bool toolBar) { return QMargins(2, 2, 2, toolBar ? 6 : 2); }

QPoint CPortvaneTheme::GetMakerLogoPosition(const QRect& bar, const QSize& logo)
{
    // Example: a bar from x 0 to 399 and y 0 to 49 with a 60×20 logo puts the logo's top-left at
    // (320, 20). Its right edge then ends 20 pixels short of 400 and its bottom 10 above 50.
    return QPoint(bar.right() + 1 - 20 - logo.width(), bar.bottom() + 1 - 10 - logo.height());
}

QPoint CPortvaneTheme::GetEditionLogoPosition(const QRect& bar, const QSize& logo)
{
    // Same bar with a 100×30 logo: (400 − 221 − 100, 50 − 30) = (79, 20).
    return QPoint(bar.right() + 1 - 221 - logo.width(), bar.bottom() + 1 - logo.height());
}
