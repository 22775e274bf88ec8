/*
 * Builds the About dialog's labels under a banner that paintEvent draws by hand. The constructor
 * stacks the labels in a column whose top margin is the banner height plus 12, so the text starts
 * below the band. OnInitDialog then turns the address label into a link and clears the label that
 * was made with placeholder text. The margin and the painting both read GetBannerHeight, which
 * depends on the picture loaded in the constructor.
 */
#include "VaultionproMobile/dialogs/AboutDlg.h"

#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/framework/VmDialogUnits.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmResources.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/resources/VmWebAddresses.h"
#include "VaultionproMobile/system/AppStartInfo.h"
#include "VaultionproMobile/theme/PortvaneTheme.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Added to the picture's height to give the band's height; a picture 60 pixels high gives a band
// of 90.
constexpr int kBannerExtra = 30;
constexpr int kPictureRightMargin = 20;
constexpr int kPictureTop = 10;
const QColor kBannerColour(0xEE, 0xF2, 0xF4);

// Each label is named by its control number, wraps its words and is appended to the column in call
// order.
QLabel* AddStatic(QWidget* parent, QVBoxLayout* layout, UINT controlId, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::number(controlId));
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : CVmDialog(parent), m_picture(VmLoadPng(IDB_MAKER_LOGO)), m_barFace(VmLoadNamedImage("DOCKBARFACEHORIZONTAL"))
{
    setObjectName(QString::number(IDD_ABOUTBOX));
    setWindowTitle(VmLoadString(IDS_ABOUT_CAPTION));
    setAutoFillBackground(false);

    auto* layout = new QVBoxLayout(this);
    // With a 90-pixel band, the first label starts at y 102.
    layout->setContentsMargins(20, GetBannerHeight() + 12, 20, 12);
    AddStatic(this, layout, 1012, VmLoadString(IDS_ABOUT_PRODUCT));
    AddStatic(this, layout, 1000, VmFormatString(IDS_ABOUT_VERSION, VmProgramVersion()));
    AddStatic(this, layout, 1002, VmLoadString(IDS_ABOUT_NOTICE));
    // Made empty here; the link text is set in OnInitDialog.
    m_hyperlink = AddStatic(this, layout, 1004, QString());
    m_hyperlink->setOpenExternalLinks(true);
    m_hyperlink->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Made with placeholder text, which OnInitDialog clears.
    m_emptied = AddStatic(this, layout, 1139, QStringLiteral("Static"));

    QDialogButtonBox* buttons = NewButtonBox(false);
    layout->addWidget(buttons);
    // The minimum size is given in dialog units and converted to pixels for this widget's font.
    setMinimumSize(VmDialogUnitsToPixels(this, 300, 115));
}

CAboutDlg::~CAboutDlg() = default;

int CAboutDlg::GetBannerHeight() const { return m_picture.height() + kBannerExtra; }

void CAboutDlg::OnInitDialog()
{
    m_emptied->clear();
    const QString address = QString::fromLatin1(kVmMakerUrl);
    // The address is HTML-escaped before it fills both the link target and the visible text;
    // setOpenExternalLinks above lets a click open it outside the program.
    m_hyperlink->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(address.toHtmlEscaped()));
    m_hyperlink->setToolTip(address);
}

void CAboutDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int width = this->width();
    const int band = GetBannerHeight();
    // White everywhere first, then the band's colour over the top rows, so the labels below sit on
    // white.
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(QRect(0, 0, width, band), kBannerColour);
    // Without the face image the band stays plain.
    VmTileAlongBottom(painter, QRect(0, 0, width, band), m_barFace);
    // The picture's right edge sits 20 pixels in from the dialog's right and 10 down; a null
    // picture draws nothing, and the band is then 30 pixels high.
    if (!m_picture.isNull()) {
        painter.drawImage(QPoint(width - m_picture.width() - kPictureRightMargin, kPictureTop), m_picture);
    }
}
