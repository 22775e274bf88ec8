/*
 * Builds, copies and tears down the element tree. Each tag keeps first-child and last-child
 * pointers, and each child keeps its next sibling, so appending takes constant time. Attributes
 * form a singly linked chain, and destroying its head frees the whole chain. Copying walks the
 * source with a heap work list, and destruction threads a pending list through the siblings, so
 * neither recurses on depth. The free Go* functions wrap lookup, addition and copying for null
 * tags and empty names.
 */
#include "ZiVir/rtl/xml/GoXmlTag.h"

#include <memory>
#include <new>
#include <utility>
#include <vector>

CGoXmlAttribute::CGoXmlAttribute(const char* name, const char* value) : m_name(name), m_value(value) {}

CGoXmlAttribute::CGoXmlAttribute(const CGoXmlAttribute& source) : m_name(source.m_name), m_value(source.m_value)
{
    // The rest of the chain is copied in a loop, never recursively.
    try {
        CGoXmlAttribute* last = this;
        // Each copy stays in a unique_ptr until it is linked, so a throw loses nothing that is
        // already attached.
        for (const CGoXmlAttribute* next = source.m_next; next != nullptr; next = next->m_next) {
            auto copy = std::make_unique<CGoXmlAttribute>();
            copy->m_name = next->m_name;
            copy->m_value = next->m_value;
            last->m_next = copy.release();
            last = last->m_next;
        }
    } catch (...) {
        // A constructor that throws runs no destructor of its own.
        delete m_next;
        m_next = nullptr;
        throw;
    }
}

CGoXmlAttribute::~CGoXmlAttribute()
{
    CGoXmlAttribute* next = m_next;
    m_next = nullptr;
    while (next != nullptr) {
        CGoXmlAttribute* following = next->m_next;
        // Unlinking first leaves the deleted attribute's own destructor with no followers, so this
        // loop frees the chain instead of nested destructor calls.
        next->m_next = nullptr;
        delete next;
        next = following;
    }
}

CGoXmlTag::CGoXmlTag(const char* name) : m_name(name) {}

CGoXmlTag::CGoXmlTag(const char* name, int length) : m_name(name, length) {}

CGoXmlTag::CGoXmlTag(const CGoXmlTag& source) : m_name(source.m_name), m_text(source.m_text)
{
    CopyContentsFrom(source);
}

CGoXmlTag::CGoXmlTag(const char* newName, const CGoXmlTag& source) : m_name(newName) { CopyContentsFrom(source); }

CGoXmlTag::~CGoXmlTag()
{
    RemoveChildren();
    RemoveAttributes();
}

void CGoXmlTag::RemoveChildren()
{
    // Destroys the subtree without recursion and without allocating: a child
    // that has children of its own hands them to the front of the work list
    // before it is deleted, so every delete meets a childless tag.
    CGoXmlTag* pending = m_firstChild;
    m_firstChild = nullptr;
    m_lastChild = nullptr;
    while (pending != nullptr) {
        CGoXmlTag* tag = pending;
        if (tag->m_firstChild != nullptr) {
            // Example: children B (holding C and D) and E. At B, D's next becomes E, pending
            // becomes C, and B is deleted while empty; then C, D and E follow in turn.
            tag->m_lastChild->m_nextSibling = tag->m_nextSibling;
            pending = tag->m_firstChild;
            tag->m_firstChild = nullptr;
            tag->m_lastChild = nullptr;
        } else {
            pending = tag->m_nextSibling;
        }
        tag->m_nextSibling = nullptr;
        delete tag;
    }
}

void CGoXmlTag::RemoveAttributes()
{
    delete m_firstAttribute;
    m_firstAttribute = nullptr;
    m_lastAttribute = nullptr;
}

void CGoXmlTag::CopyAttributesFrom(const CGoXmlTag& source)
{
    if (source.m_firstAttribute == nullptr) {
        return;
    }
    // The attribute copy constructor copies the whole chain, and the walk below only finds its end
    // for later appends. Any existing m_firstAttribute is overwritten, so this runs on tags
    // without attributes.
    m_firstAttribute = new CGoXmlAttribute(*source.m_firstAttribute);
    m_lastAttribute = m_firstAttribute;
    while (m_lastAttribute->m_next != nullptr) {
        m_lastAttribute = m_lastAttribute->m_next;
    }
}

void CGoXmlTag::CopyContentsFrom(const CGoXmlTag& source)
{
    // Breadth of the source is walked with an explicit stack of (source,
    // copy) pairs, so the depth of the tree costs heap, not stack.
    try {
        CopyAttributesFrom(source);
        std::vector<std::pair<const CGoXmlTag*, CGoXmlTag*>> work;
        // Children are appended in source order under each parent; only the order in which parents
        // get filled follows the stack.
        work.emplace_back(&source, this);
        while (!work.empty()) {
            auto [from, to] = work.back();
            work.pop_back();
            for (const CGoXmlTag* child = from->m_firstChild; child != nullptr; child = child->m_nextSibling) {
                auto copy = std::make_unique<CGoXmlTag>();
                copy->m_name = child->m_name;
                copy->m_text = child->m_text;
                // The copy owns its attributes before release, so a throw here frees it through
                // the unique_ptr.
                copy->CopyAttributesFrom(*child);
                CGoXmlTag* added = copy.release();
                to->AppendChild(added);
                if (child->m_firstChild != nullptr) {
                    // Only tags with children are pushed, because leaves need no second visit.
                    work.emplace_back(child, added);
                }
            }
        }
    } catch (...) {
        // A constructor that throws runs no destructor of its own.
        RemoveChildren();
        RemoveAttributes();
        throw;
    }
}

CGoXmlTag* CGoXmlTag::AddChild(const char* name, CGoXmlTag** out)
{
    CGoXmlTag* child = nullptr;
    try {
        child = new CGoXmlTag(name);
    } catch (const std::bad_alloc&) {
        child = nullptr;
    }
    if (child != nullptr) {
        AppendChild(child);
    }
    if (out != nullptr) {
        *out = child;
    }
    return child;
}

void CGoXmlTag::AppendChild(CGoXmlTag* tag)
{
    if (tag == nullptr) {
        return;
    }
    // The tag becomes the end of the sibling list, and any old sibling link is dropped.
    tag->m_nextSibling = nullptr;
    if (m_lastChild != nullptr) {
        m_lastChild->m_nextSibling = tag;
    } else {
        m_firstChild = tag;
    }
    m_lastChild = tag;
}

CGoXmlTag* CGoXmlTag::FindChild(const char* name) const
{
    // The scan is linear, so among duplicate names the earliest child wins.
    for (CGoXmlTag* child = m_firstChild; child != nullptr; child = child->m_nextSibling) {
        if (GoXmlNameEquals(child->m_name.c_str(), name)) {
            return child;
        }
    }
    return nullptr;
}

bool CGoXmlTag::FindChild(const char* name, CGoXmlTag** out) const
{
    CGoXmlTag* child = FindChild(name);
    if (out != nullptr) {
        *out = child;
    }
    return child != nullptr;
}

void CGoXmlTag::AppendAttribute(CGoXmlAttribute* attribute)
{
    if (attribute == nullptr) {
        return;
    }
    if (m_lastAttribute != nullptr) {
        m_lastAttribute->m_next = attribute;
    } else {
        m_firstAttribute = attribute;
    }
    m_lastAttribute = attribute;
    // The appended attribute may bring a chain with it, and m_lastAttribute must reach that
    // chain's end for the next append.
    while (m_lastAttribute->m_next != nullptr) {
        m_lastAttribute = m_lastAttribute->m_next;
    }
}

const CGoXmlAttribute* CGoXmlTag::FindAttribute(const char* name) const
{
    for (const CGoXmlAttribute* attribute = m_firstAttribute; attribute != nullptr; attribute = attribute->m_next) {
        if (GoXmlNameEquals(attribute->m_name.c_str(), name)) {
            return attribute;
        }
    }
    return nullptr;
}

bool CGoXmlTag::GetAttribute(const char* name, std::string& value) const
{
    const CGoXmlAttribute* attribute = FindAttribute(name);
    if (attribute == nullptr) {
        value.clear();
        return false;
    }
    // Converting through c_str cuts the value at its first zero byte.
    value = attribute->m_value.c_str();
    return true;
}

void CGoXmlTag::SetAttribute(const char* name, const char* value)
{
    // FindAttribute points into this tag's own chain, which this non-const method then edits.
    // Assign also resets the value's escape flag to 1.
    auto* attribute = const_cast<CGoXmlAttribute*>(FindAttribute(name));
    if (attribute != nullptr) {
        attribute->m_value.Assign(value);
        return;
    }
    AppendAttribute(new CGoXmlAttribute(name, value));
}

CGoXmlTag* CGoXmlTag::AddRenamedCopy(const char* name, const CGoXmlTag& source)
{
    auto* copy = new CGoXmlTag(name, source);
    AppendChild(copy);
    return copy;
}

bool GoXmlAddTag(CGoXmlTag* tag, const char* name, CGoXmlTag** out)
{
    if (tag == nullptr) {
        if (out != nullptr) {
            *out = nullptr;
        }
        return false;
    }
    // Returns true even when AddChild fails; *out then holds null.
    tag->AddChild(name, out);
    return true;
}

bool GoXmlFindTag(CGoXmlTag* tag, const char* name, CGoXmlTag** out)
{
    // An empty name yields the tag itself and true even when the tag is null, so callers also
    // check the pointer, as GoXmlCopyTag does.
    if (name == nullptr || *name == '\0') {
        *out = tag;
        return true;
    }
    if (tag == nullptr) {
        *out = nullptr;
        return false;
    }
    return tag->FindChild(name, out);
}

bool GoXmlCopyTag(CGoXmlTag* tag, const char* name, CGoXmlTag** out)
{
    CGoXmlTag* found = nullptr;
    if (tag == nullptr || !GoXmlFindTag(tag, name, &found) || found == nullptr) {
        *out = nullptr;
        return false;
    }
    *out = new CGoXmlTag(*found);
    return true;
}

bool GoXmlWriteTagCopy(CGoXmlTag* tag, const char* name, const CGoXmlTag* source)
{
    // A null tag or source, or an empty name, writes nothing and still reports success.
    if (tag != nullptr && source != nullptr && name != nullptr && *name != '\0') {
        tag->AddRenamedCopy(name, *source);
    }
    return true;
}
