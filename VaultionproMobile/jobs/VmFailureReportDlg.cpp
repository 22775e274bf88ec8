#include "VaultionproMobile/jobs/VmFailureReportDlg.h"

#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// How much of the screen's free area the report may take at most.
constexpr int kScreenPercent = 85;
// The width of a report of a few short lines, in average characters.
constexpr int kMinimumCharacters = 60;

// A list that asks for the room its lines take; the report gives it less
// where the screen has less, and it scrolls.
class CReportList : public QListWidget {
public:
    using QListWidget::QListWidget;

    QSize sizeHint() const override
    {
        const int frame = 2 * frameWidth();
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        const int rows = std::max(count(), 1);
        return QSize(sizeHintForColumn(0) + frame + bar, rows * std::max(sizeHintForRow(0), 1) + frame);
    }
};

QLabel* WrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

CVmFailureReportDlg::CVmFailureReportDlg(const std::vector<List>& lists, const QString& ownFiles, QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("failureReport"));
    setWindowTitle(VmLoadString(AFX_IDS_APP_TITLE));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);
    auto* content = new QVBoxLayout;
    for (const List& list : lists) AddList(content, list);
    if (!ownFiles.isEmpty()) {
        QLabel* own = WrappedLabel(ownFiles, this);
        own->setObjectName(QStringLiteral("ownFiles"));
        content->addWidget(own);
        m_lines << ownFiles;
    }
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(content, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(VmLoadString(IDS_OK), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QString::number(IDOK));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { done(IDOK); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);
    FitToScreen();
}

CVmFailureReportDlg::~CVmFailureReportDlg() = default;

void CVmFailureReportDlg::AddList(QVBoxLayout* content, const List& list)
{
    if (list.lines.isEmpty()) return;
    content->addWidget(WrappedLabel(list.heading, this));
    auto* files = new CReportList(this);
    files->setObjectName(list.name);
    files->addItems(list.lines);
    files->setUniformItemSizes(true);
    files->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    content->addWidget(files, 1);
    m_lines << list.heading << list.lines;
}

QString CVmFailureReportDlg::GetText() const { return m_lines.join(QLatin1Char('\n')); }

void CVmFailureReportDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt places a dialog over its owner with a frame it can only guess
    // before the window shows; now the frame is known, it stays on screen.
    QScreen* shown = screen();
    if (shown == nullptr) return;
    const QRect room = shown->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveRight(std::min(frame.right(), room.right()));
    frame.moveBottom(std::min(frame.bottom(), room.bottom()));
    frame.moveLeft(std::max(frame.left(), room.left()));
    frame.moveTop(std::max(frame.top(), room.top()));
    if (frame.topLeft() != frameGeometry().topLeft()) move(frame.topLeft());
}

void CVmFailureReportDlg::FitToScreen()
{
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QSize room = screen->availableGeometry().size() * kScreenPercent / 100;
    // The frame the window system adds is not known before the report shows.
    setMaximumSize(room);
    // As wide as its longest line, or as a message box is, within the
    // screen; as high as its lines then need.
    const int width =
        std::min(std::max(sizeHint().width(), fontMetrics().averageCharWidth() * kMinimumCharacters), room.width());
    const int height = hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
    resize(width, std::min(std::max(height, minimumSizeHint().height()), room.height()));
}
