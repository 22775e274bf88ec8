// The framework's view: the frame's central window that shows the document.
#pragma once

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

private:
    CVmDocument* m_document = nullptr;
};
