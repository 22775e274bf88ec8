// The framework's main frame: a main window that holds the active view as
// its central window and asks the document before it closes.
#pragma once

#include "platform/WinTypes.h"

#include <QMainWindow>

class CVmDocument;
class CVmView;

class CVmFrameWnd : public QMainWindow {
    Q_OBJECT

public:
    explicit CVmFrameWnd(QWidget* parent = nullptr);
    ~CVmFrameWnd() override;

    // Builds the frame (OnCreate) for the document and makes the view its
    // central window; false when the frame cannot be created.
    bool LoadFrame(UINT resourceId, CVmDocument* document, CVmView* view);

    CVmView* GetActiveView() const { return m_activeView; }
    CVmDocument* GetActiveDocument() const { return m_document; }
    UINT GetResourceId() const { return m_resourceId; }

protected:
    // The frame's creation; -1 fails it.
    virtual int OnCreate() { return 0; }
    void closeEvent(QCloseEvent* event) override;

private:
    UINT m_resourceId = 0;
    CVmDocument* m_document = nullptr;
    CVmView* m_activeView = nullptr;
};
