/*
 * Builds the frame around a document and a view; the document is asked on each close and can keep
 * the frame open.
 */
#include "VaultionproMobile/framework/VmFrameWnd.h"

#include "VaultionproMobile/framework/VmDocument.h"
#include "VaultionproMobile/framework/VmView.h"

#include <QCloseEvent>

CVmFrameWnd::CVmFrameWnd(QWidget* parent) : QMainWindow(parent) {}

CVmFrameWnd::~CVmFrameWnd() = default;

bool CVmFrameWnd::LoadFrame(UINT resourceId, CVmDocument* document, CVmView* view)
{
    m_resourceId = resourceId;
    m_document = document;
    // OnCreate runs before the view is attached, so a failing frame never holds the view as its
    // central window.
    if (OnCreate() == -1) return false;
    view->SetDocument(document);
    setCentralWidget(view);
    m_activeView = view;
    return true;
}

void CVmFrameWnd::closeEvent(QCloseEvent* event)
{
    // A frame without a document closes freely.
    if (m_document && !m_document->CanCloseFrame(this)) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
