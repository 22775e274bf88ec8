// The framework's single-document template: it knows how to make the
// program's document, frame and view, and keeps the one document with its
// frame. Opening a document the first time creates all three; later the
// document is reused and initialised again.
#pragma once

#include "platform/WinTypes.h"

#include <functional>
#include <memory>
#include <string>

class CVmDocument;
class CVmFrameWnd;
class CVmView;

class CVmSingleDocTemplate {
public:
    using DocumentFactory = std::function<std::unique_ptr<CVmDocument>()>;
    using FrameFactory = std::function<std::unique_ptr<CVmFrameWnd>()>;
    using ViewFactory = std::function<CVmView*()>;

    CVmSingleDocTemplate(UINT resourceId, DocumentFactory document, FrameFactory frame, ViewFactory view);
    ~CVmSingleDocTemplate();
    CVmSingleDocTemplate(const CVmSingleDocTemplate&) = delete;
    CVmSingleDocTemplate& operator=(const CVmSingleDocTemplate&) = delete;

    // A new document (empty path) or one from the file; null when the
    // document, frame or view cannot be made or the document refuses.
    CVmDocument* OpenDocumentFile(const std::string& path);

    CVmDocument* GetDocument() const { return m_document.get(); }
    CVmFrameWnd* GetFrame() const { return m_frame.get(); }

private:
    // Makes the three objects the first time; false when one fails.
    bool CreateObjects();
    void DestroyObjects();

    UINT m_resourceId;
    DocumentFactory m_makeDocument;
    FrameFactory m_makeFrame;
    ViewFactory m_makeView;
    // The frame goes before the document it shows.
    std::unique_ptr<CVmDocument> m_document;
    std::unique_ptr<CVmFrameWnd> m_frame;
};
