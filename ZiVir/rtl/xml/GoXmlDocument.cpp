/*
 * Owns the declaration element and the root tree, and keeps non-owning pointers to the root's
 * Header and Body children for direct access. Every path that replaces the root (Reset, SetRoot
 * and the tag reads) refreshes those two pointers, since they point into the tree m_root owns. The
 * reader calls Clear, fills the declaration and installs its root through SetRoot.
 */
#include "ZiVir/rtl/xml/GoXmlDocument.h"

#include <utility>

// The process locale is left alone: numbers are written and read in the C
// locale by the value accessors, and narrow text is UTF-8 throughout.
CGoXmlDocument::CGoXmlDocument() { Reset(); }

CGoXmlDocument::~CGoXmlDocument() = default;

std::unique_ptr<CGoXmlTag> CGoXmlDocument::NewDeclaration()
{
    auto declaration = std::make_unique<CGoXmlTag>("xml");
    declaration->SetAttribute("version", "1.0");
    return declaration;
}

bool CGoXmlDocument::GetHeader(CGoXmlTag** out) const
{
    *out = m_header;
    return m_header != nullptr;
}

bool CGoXmlDocument::GetRoot(CGoXmlTag** out) const
{
    *out = m_root.get();
    return m_root != nullptr;
}

bool CGoXmlDocument::GetBody(CGoXmlTag** out) const
{
    *out = m_body;
    return m_body != nullptr;
}

void CGoXmlDocument::Clear()
{
    // Clear's declaration has no attributes, unlike NewDeclaration's, so the header reader fills
    // it from the input.
    m_declaration = std::make_unique<CGoXmlTag>("xml");
    m_root.reset();
    m_header = nullptr;
    m_body = nullptr;
}

void CGoXmlDocument::Reset()
{
    // The new tree is built in full before any member changes, so an allocation failure leaves the
    // document as it was.
    auto declaration = NewDeclaration();
    auto root = std::make_unique<CGoXmlTag>("Xml");
    CGoXmlTag* header = nullptr;
    CGoXmlTag* body = nullptr;
    root->AddChild("Header", &header);
    root->AddChild("Body", &body);
    m_declaration = std::move(declaration);
    m_root = std::move(root);
    m_header = header;
    m_body = body;
}

void CGoXmlDocument::Swap(CGoXmlDocument& other) noexcept
{
    std::swap(m_declaration, other.m_declaration);
    std::swap(m_root, other.m_root);
    std::swap(m_header, other.m_header);
    std::swap(m_body, other.m_body);
}

void CGoXmlDocument::SetRoot(std::unique_ptr<CGoXmlTag> root)
{
    m_root = std::move(root);
    FindHeaderAndBody();
}

void CGoXmlDocument::FindHeaderAndBody()
{
    // A root without these children leaves the pointers null, and the Get calls then return false.
    m_header = m_root ? m_root->FindChild("Header") : nullptr;
    m_body = m_root ? m_root->FindChild("Body") : nullptr;
}

bool CGoXmlDocument::WriteToTag(CGoXmlTag* tag, const char* name) const
{
    if (tag == nullptr || name == nullptr || *name == '\0' || !m_root) {
        return false;
    }
    tag->AddRenamedCopy(name, *m_root);
    return true;
}

bool CGoXmlDocument::ReadFromTag(CGoXmlTag* tag, const char* name)
{
    CGoXmlTag* copy = nullptr;
    if (tag == nullptr || name == nullptr || *name == '\0' || !GoXmlCopyTag(tag, name, &copy)) {
        Reset();
        return false;
    }
    std::unique_ptr<CGoXmlTag> root(copy);
    // The root is named Xml whatever the source child was called; SetRoot then looks up Header and
    // Body inside it.
    root->Name().Assign("Xml");
    m_declaration = NewDeclaration();
    SetRoot(std::move(root));
    return true;
}

bool CGoXmlDocument::WriteBodyToTag(CGoXmlTag* tag, const char* name) const
{
    if (m_body == nullptr) {
        return false;
    }
    GoXmlWriteTagCopy(tag, name, m_body);
    return true;
}

bool CGoXmlDocument::ReadBodyFromTag(CGoXmlTag* tag, const char* name)
{
    auto root = std::make_unique<CGoXmlTag>("Xml");
    // Header is always present afterwards; Body only when the child was found, so GetBody is null
    // after a false result.
    root->AddChild("Header");
    CGoXmlTag* copy = nullptr;
    bool found = tag != nullptr && name != nullptr && *name != '\0' && GoXmlCopyTag(tag, name, &copy);
    if (found) {
        copy->Name().Assign("Body");
        root->AppendChild(copy);
    }
    m_declaration = NewDeclaration();
    SetRoot(std::move(root));
    return found;
}
