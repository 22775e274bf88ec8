/*
 * Sets up a text browser as a borderless, see-through label that scrolls only vertically and
 * reports clicked links through HyperlinkClicked instead of opening them. SetMarkupText keeps the
 * markup it was given, so GetMarkupText returns that text rather than the browser's reserialised
 * HTML.
 */
#include "VaultionproMobile/framework/MarkupStatic.h"

CMarkupStatic::CMarkupStatic(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The parent's background shows around the text.
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    connect(this, &QTextBrowser::anchorClicked, this, &CMarkupStatic::HyperlinkClicked);
}

CMarkupStatic::~CMarkupStatic() = default;

void CMarkupStatic::SetMarkupText(const QString& markup)
{
    m_markup = markup;
    setHtml(markup);
    viewport()->update();
}
