// An XML document: the declaration element "xml" with its attributes and the
// root element "Xml", whose children "Header" and "Body" the document keeps
// at hand. A new document is the declaration with version="1.0" and the root
// with an empty Header and an empty Body. Whole trees move between documents
// only by Swap.
#pragma once

#include "ZiVir/rtl/object/GoLiveObjectCounters.h"
#include "ZiVir/rtl/xml/GoXmlTag.h"

#include <memory>

class CGoXmlDocument {
public:
    CGoXmlDocument();
    ~CGoXmlDocument();
    CGoXmlDocument(const CGoXmlDocument&) = delete;
    CGoXmlDocument& operator=(const CGoXmlDocument&) = delete;

    bool GetHeader(CGoXmlTag** out) const;
    bool GetRoot(CGoXmlTag** out) const;
    bool GetBody(CGoXmlTag** out) const;
    CGoXmlTag* GetHeader() const { return m_header; }
    CGoXmlTag* GetRoot() const { return m_root.get(); }
    CGoXmlTag* GetBody() const { return m_body; }
    // The body's first child of that name; null without body or child.
    CGoXmlTag* FindBodyChild(const char* name) const { return m_body != nullptr ? m_body->FindChild(name) : nullptr; }
    CGoXmlTag* GetDeclaration() const { return m_declaration.get(); }

    // The state before a read: a declaration without attributes, no root.
    void Clear();
    // Back to a new document.
    void Reset();
    void Swap(CGoXmlDocument& other) noexcept;

    // Appends to tag a child named name with copies of the root's attributes
    // and children (not its text); false for a null or empty name.
    bool WriteToTag(CGoXmlTag* tag, const char* name) const;
    // The root becomes a copy of tag's child named name, renamed "Xml".
    // Without such a child the document is a new one and the result false.
    bool ReadFromTag(CGoXmlTag* tag, const char* name);
    // A renamed copy of Body under tag; false when there is no Body.
    bool WriteBodyToTag(CGoXmlTag* tag, const char* name) const;
    // Root "Xml" with an empty Header and, when tag has a child named name, a
    // copy of it as Body (true); otherwise no Body (false).
    bool ReadBodyFromTag(CGoXmlTag* tag, const char* name);

    // The reader installs the root it built; Header and Body are looked up.
    void SetRoot(std::unique_ptr<CGoXmlTag> root);

private:
    static std::unique_ptr<CGoXmlTag> NewDeclaration();
    void FindHeaderAndBody();

    std::unique_ptr<CGoXmlTag> m_declaration;
    std::unique_ptr<CGoXmlTag> m_root;
    CGoXmlTag* m_header = nullptr;
    CGoXmlTag* m_body = nullptr;
    CGoLiveObjectCount m_liveCount;
};
