/*
 * Makes the document, frame and view through the given factories on the first open and keeps them
 * for later opens. If a new or opened document refuses, it is dropped with its frame, but only
 * when this open created them; a reused document stays. The frame is reset before the document
 * because the frame and its view point at it.
 */
#include "VaultionproMobile/framework/VmSingleDocTemplate.h"

#include "VaultionproMobile/framework/VmDocument.h"
#include "VaultionproMobile/framework/VmFrameWnd.h"
#include "VaultionproMobile/framework/VmView.h"

#include <utility>

CVmSingleDocTemplate::CVmSingleDocTemplate(UINT resourceId, DocumentFactory document, FrameFactory frame,
                                           ViewFactory view)
    : m_resourceId(resourceId),
      m_makeDocument(std::move(document)),
      m_makeFrame(std::move(frame)),
      m_makeView(std::move(view))
{}

CVmSingleDocTemplate::~CVmSingleDocTemplate() { DestroyObjects(); }

void CVmSingleDocTemplate::DestroyObjects()
{
    m_frame.reset();
    m_document.reset();
}

bool CVmSingleDocTemplate::CreateObjects()
{
    // Once a frame exists, later opens reuse it and its document.
    if (m_frame) return true;
    std::unique_ptr<CVmDocument> document = m_makeDocument ? m_makeDocument() : nullptr;
    std::unique_ptr<CVmFrameWnd> frame = m_makeFrame ? m_makeFrame() : nullptr;
    // A missing document or frame ends here, and the unique pointers free whichever one was made.
    if (!document || !frame) return false;
    CVmView* view = m_makeView ? m_makeView() : nullptr;
    if (!view) return false;
    // The frame owns the view from here on, also when its creation fails.
    view->setParent(frame.get());
    // On failure the frame, with the view as its child, and the document are freed as this
    // returns.
    if (!frame->LoadFrame(m_resourceId, document.get(), view)) return false;
    m_document = std::move(document);
    m_frame = std::move(frame);
    return true;
}

CVmDocument* CVmSingleDocTemplate::OpenDocumentFile(const std::string& path)
{
    // Taken before CreateObjects, which sets the frame.
    const bool created = !m_frame;
    if (!CreateObjects()) return nullptr;
    // An empty path asks for a new document.
    const bool ready = path.empty() ? m_document->OnNewDocument() : m_document->OnOpenDocument(path);
    if (!ready) {
        // A document that was just made goes again with its frame.
        if (created) DestroyObjects();
        return nullptr;
    }
    // Recorded only once the document accepted; a new document gets the empty path.
    m_document->SetPathName(path);
    if (CVmView* view = m_frame->GetActiveView()) view->OnInitialUpdate();
    return m_document.get();
}
