// The framework's document: the object that a single-document program keeps
// for its one document, created by the document template with the frame and
// the view. It stores nothing by itself; a program's document overrides the
// hooks it needs.
#pragma once

#include <string>

class QMainWindow;

class CVmDocument {
public:
    CVmDocument() = default;
    virtual ~CVmDocument() = default;
    CVmDocument(const CVmDocument&) = delete;
    CVmDocument& operator=(const CVmDocument&) = delete;

    // A new, empty document; false ends its creation.
    virtual bool OnNewDocument() { return true; }
    // A document from the file: the file must be readable (otherwise the
    // framework's message and false); there is nothing to load.
    virtual bool OnOpenDocument(const std::string& path);
    // Asked before the frame closes; false keeps it open.
    virtual bool CanCloseFrame(QMainWindow* frame);

    const std::string& GetPathName() const { return m_pathName; }
    void SetPathName(const std::string& path) { m_pathName = path; }

private:
    std::string m_pathName;
};
