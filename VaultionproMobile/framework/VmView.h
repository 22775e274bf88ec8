// The framework's view: the frame's central window that shows the document.
// The frame offers each command to its active view first.
#pragma once

#include "platform/WinTypes.h"

#include <QWidget>

class CVmDocument;

class CVmView : public QWidget {
    Q_OBJECT

public:
    explicit CVmView(QWidget* parent = nullptr);
    ~CVmView() override;

    CVmDocument* GetDocument() const { return m_document; }
    void SetDocument(CVmDocument* document) { m_document = document; }

    // Runs once the frame, the document and the view exist.
    virtual void OnInitialUpdate() {}

    // Carries out a command; false when the view has no handler for it.
    virtual bool OnCommand(UINT) { return false; }
    // Whether the command can run now; false for a command the view does not
    // handle.
    virtual bool IsCommandEnabled(UINT) const { return false; }

private:
    CVmDocument* m_document = nullptr;
};
