/*
 * Builds and runs the start screen. The constructor sets up a frameless, translucent,
 * mouse-tracked window of the template's size. OnInitDialog, which DoModal calls before the dialog
 * shows, loads the picture, sizes the window to it and lays the control window over it. The
 * picture is painted by hand with its alpha, and the two spots are hit-tested on mouse moves and
 * left-button releases.
 */
#include "VaultionproMobile/dialogs/VMStartScreenDlg.h"

#include "VaultionproMobile/dialogs/VMStartScreenControlDlg.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmResources.h"
#include "VaultionproMobile/resources/VmStringTable.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

// The close spot: the picture's top-right corner.
constexpr int kCloseSpotTop = 6;
constexpr int kCloseSpotBottom = 39;
constexpr int kCloseSpotWidth = 70;
// The template's size (600 by 400 dialog units), for a start screen
// without its picture.
constexpr int kEmptyWidth = 900;
constexpr int kEmptyHeight = 650;

}  // namespace

CVMStartScreenDlg::CVMStartScreenDlg(const CVaultionproMobileAppState& app, QWidget* parent)
    : CVmDialog(parent), m_app(app)
{
    setObjectName(QString::number(IDD_START_SCREEN));
    // Never shown on the frameless window; task lists and tools find it by it.
    setWindowTitle(VmLoadString(AFX_IDS_APP_TITLE));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    resize(kEmptyWidth, kEmptyHeight);
}

CVMStartScreenDlg::~CVMStartScreenDlg() = default;

// Reads the whole resource file into memory and lets QImage guess the format from the bytes (null
// format). It returns false when the file cannot be opened or the bytes are no image QImage can
// read.
bool CVMStartScreenDlg::LoadImageResource(UINT id, QImage& image)
{
    QFile resource(VmResourcePath(QString::number(RT_START_SCREEN_IMAGE), QString::number(id)));
    if (!resource.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = resource.readAll();
    QBuffer stream(&bytes);
    if (!stream.open(QIODevice::ReadOnly)) return false;
    return image.load(&stream, nullptr);
}

void CVMStartScreenDlg::OnInitDialog()
{
    // The picture goes first because its fixed size becomes rect(), so the control window laid
    // over it covers exactly the picture, or the 900 by 650 empty window.
    ShowPicture();
    m_controls = new CVMStartScreenControlDlg(this, m_app);
    m_controls->setGeometry(rect());
    // A refused control window ends the screen here with IDCANCEL before it shows; DoModal then
    // returns at once without running the dialog.
    if (!m_controls->OnInitDialog()) {
        EndDialog(IDCANCEL);
        return;
    }
    m_controls->show();
    // Centred and in front, as the template asks.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Puts the window's centre on the centre of the primary screen's free area; with no screen
        // the window is not moved.
        move(screen->availableGeometry().center() - rect().center());
    }
    raise();
    activateWindow();
}

void CVMStartScreenDlg::ShowPicture()
{
    QImage picture = VmLoadPng(IDB_SPLASH);
    // Without the picture the window stays an empty popup; the controls
    // still work.
    if (picture.isNull()) return;
    m_picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_pictureWidth = m_picture.width();
    m_pictureHeight = m_picture.height();
    setFixedSize(m_picture.size());
    update();
}

void CVMStartScreenDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Source mode writes the transparent fill as it is, clearing what the translucent window held,
    // and SourceOver then blends the picture by its alpha.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!m_picture.isNull()) painter.drawImage(QPoint(0, 0), m_picture);
}

bool CVMStartScreenDlg::IsInCloseSpot(const QPoint& point) const
{
    // Worked case: for an 800-pixel-wide picture, points with y from 6 to 39 and x above 730
    // count.
    return point.y() >= kCloseSpotTop && point.y() <= kCloseSpotBottom && point.x() > m_pictureWidth - kCloseSpotWidth;
}

bool CVMStartScreenDlg::IsInLinkRect(const QPoint& point) const { return m_linkRect.contains(point); }

void CVMStartScreenDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    if (IsInCloseSpot(point)) {
        EndDialog(IDCANCEL);
    } else if (IsInLinkRect(point)) {
        VmOpenAboutPage();
    }
}

// Move events arrive without a pressed button because the constructor turns on mouse tracking.
void CVMStartScreenDlg::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (IsInCloseSpot(point) || IsInLinkRect(point)) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

void CVMStartScreenDlg::closeEvent(QCloseEvent* event)
{
    // OnCancel does nothing here, so the base closeEvent would leave the window open; instead the
    // close button ends the screen directly with IDCANCEL.
    event->ignore();
    EndDialog(IDCANCEL);
}
