// The program's look of its command bars: a bar docked at the top or bottom
// is filled with a light face colour, with the bar face image tiled along
// its bottom edge, and the Standard bar (tool-bar mode) also carries the
// maker's and the edition's logos at its right end. The frame-wide theme
// (frame mode) tiles "TOOLBARFACEHORIZONTAL", the Standard bar's own theme
// "DOCKBARFACEHORIZONTAL". Without the face image a bar keeps the style's
// own drawing. The theme also reads the colour file's gradients and owns the
// status bar's look (CMVStatusBarThemeResource).
#pragma once

#include "VaultionproMobile/theme/VmColorGradient.h"

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QRect>

#include <memory>

class CMVStatusBarThemeResource;
class QPainter;

class CPortvaneTheme {
public:
    explicit CPortvaneTheme(bool toolBarMode);
    ~CPortvaneTheme();
    CPortvaneTheme(const CPortvaneTheme&) = delete;
    CPortvaneTheme& operator=(const CPortvaneTheme&) = delete;

    // Reads the colours again: the face background and the colour file's
    // gradients.
    void RefreshMetrics();

    // Draws the background of a bar docked at the top or bottom; false when
    // the theme has no face image, and the bar draws itself.
    bool FillCommandBar(QPainter& painter, const QRect& bar);

    // The space around a bar's buttons: 2 pixels on the left, top and right,
    // at the bottom 6 for a tool bar and 2 for other command bars.
    static QMargins GetBarBorders(bool toolBar);

    // Where the logos stand: the maker's with its right edge 20 pixels from
    // the bar's right edge and its bottom 10 above the bar's bottom, the
    // edition's with its right edge 221 pixels from the right edge and its
    // bottom on the bar's bottom.
    static QPoint GetMakerLogoPosition(const QRect& bar, const QSize& logo);
    static QPoint GetEditionLogoPosition(const QRect& bar, const QSize& logo);

    bool IsToolBarMode() const { return m_toolBarMode; }
    bool AreLogosDrawn() const { return m_logosDrawn; }
    const QImage& GetMakerLogo() const { return m_makerLogo; }
    const QImage& GetEditionLogo() const { return m_editionLogo; }
    const QImage& GetFaceImage() const { return m_faceImage; }
    const VmColorGradient& GetFaceBackground() const { return m_faceBackground; }
    const VmColorGradient& GetToolbarFaceTop() const { return m_toolbarFaceTop; }
    const VmColorGradient& GetToolbarFaceBottom() const { return m_toolbarFaceBottom; }
    const VmColorGradient& GetExpandButtonTop() const { return m_expandButtonTop; }
    const VmColorGradient& GetExpandButtonBottom() const { return m_expandButtonBottom; }

    const CMVStatusBarThemeResource& GetStatusBarTheme() const { return *m_statusBarTheme; }

    // Test seam: a theme without face image.
    void SetFaceImageForTest(const QImage& image) { m_faceImage = image; }

private:
    bool m_toolBarMode;
    bool m_logosDrawn = false;
    QImage m_makerLogo;
    QImage m_editionLogo;
    QImage m_faceImage;
    VmColorGradient m_faceBackground;
    VmColorGradient m_toolbarFaceTop;
    VmColorGradient m_toolbarFaceBottom;
    VmColorGradient m_expandButtonTop;
    VmColorGradient m_expandButtonBottom;
    std::unique_ptr<CMVStatusBarThemeResource> m_statusBarTheme;
};

// Tiles the image from left to right along the area's bottom edge; when the
// area is lower than the image, only the image's lowest rows show.
void VmTileAlongBottom(QPainter& painter, const QRect& area, const QImage& tile);
