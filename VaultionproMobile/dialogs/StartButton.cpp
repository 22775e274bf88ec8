/*
 * Loads the two face images into a theme and draws a borderless button from them, switching faces
 * on mouse enter and leave. Each button owns its own theme, so each one loads its own copy of the
 * images.
 */
#include "VaultionproMobile/dialogs/StartButton.h"

#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmResources.h"

#include <QPainter>

CStartButtonTheme::CStartButtonTheme() : m_normal(VmLoadPng(IDB_BUTTON_NORMAL)), m_hot(VmLoadPng(IDB_BUTTON_HOT)) {}

CStartButton::CStartButton(const QString& caption, std::unique_ptr<CStartButtonTheme> theme, QWidget* parent)
    : QAbstractButton(parent), m_theme(std::move(theme))
{
    setText(caption);
    setCursor(Qt::PointingHandCursor);
    // The button takes no keyboard focus and is worked only with the mouse.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

CStartButton::~CStartButton() = default;

void CStartButton::enterEvent(QEnterEvent* event)
{
    m_hot = true;
    update();
    // The base class still gets the event after the face is marked for repainting.
    QAbstractButton::enterEvent(event);
}

void CStartButton::leaveEvent(QEvent* event)
{
    m_hot = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CStartButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage& face = m_hot ? m_theme->GetHotFace() : m_theme->GetNormalFace();
    if (!face.isNull()) painter.drawImage(QPoint(0, 0), face);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(m_theme->GetTextColour());
    // The caption is centred on the face, not on the widget; with no face it is centred on the
    // whole button.
    const QRect faceRect = face.isNull() ? rect() : QRect(QPoint(0, 0), face.size());
    painter.drawText(faceRect, Qt::AlignCenter, text());
}
