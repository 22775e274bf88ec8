// Elements and attributes of the XML document model: a plain owning tree.
// An element has a name, one text (all its character data), an ordered chain
// of attributes and an ordered list of children; it owns its children and its
// attributes, never its siblings. Names are looked up ignoring case and new
// nodes always go at the end. Destroying and copying work without recursion,
// so a deep tree cannot exhaust the stack.
#pragma once

#include "ZiVir/rtl/xml/GoXmlString.h"

#include <string>

class CGoXmlTag;

class CGoXmlAttribute {
public:
    CGoXmlAttribute() = default;
    // Neither text may be null.
    CGoXmlAttribute(const char* name, const char* value);
    // Copies name and value and every following attribute of the source's chain.
    CGoXmlAttribute(const CGoXmlAttribute& source);
    CGoXmlAttribute& operator=(const CGoXmlAttribute&) = delete;
    // Destroys the following attributes of the chain too.
    ~CGoXmlAttribute();

    CGoXmlAttribute* GetNext() const { return m_next; }
    CGoXmlString& Name() { return m_name; }
    const CGoXmlString& Name() const { return m_name; }
    CGoXmlString& Value() { return m_value; }
    const CGoXmlString& Value() const { return m_value; }

private:
    friend class CGoXmlTag;

    CGoXmlAttribute* m_next = nullptr;
    CGoXmlString m_name;
    CGoXmlString m_value;
};

class CGoXmlTag {
public:
    CGoXmlTag() = default;
    explicit CGoXmlTag(const char* name);
    CGoXmlTag(const char* name, int length);
    // Deep copy of the source with its text, attributes and children (not its siblings).
    explicit CGoXmlTag(const CGoXmlTag& source);
    // A tag named newName holding copies of the source's attributes and
    // children; its text stays empty.
    CGoXmlTag(const char* newName, const CGoXmlTag& source);
    CGoXmlTag& operator=(const CGoXmlTag&) = delete;
    ~CGoXmlTag();

    // Always creates a new last child; stores it in *out (when given) and
    // returns it, or null when memory runs out (the tree is then unchanged).
    CGoXmlTag* AddChild(const char* name, CGoXmlTag** out = nullptr);
    // Appends a tag that belongs to no other tree and takes ownership of it.
    void AppendChild(CGoXmlTag* tag);
    // The first child whose name equals name ignoring case.
    bool FindChild(const char* name, CGoXmlTag** out) const;
    CGoXmlTag* FindChild(const char* name) const;

    // Appends an attribute that belongs to no other chain and takes ownership.
    void AppendAttribute(CGoXmlAttribute* attribute);
    // The value of the first attribute of that name (ignoring case); false
    // and an empty value when there is none.
    bool GetAttribute(const char* name, std::string& value) const;
    const CGoXmlAttribute* FindAttribute(const char* name) const;
    // Replaces the value of the first attribute of that name (the name keeps
    // its spelling) or appends a new attribute. The value must not be null.
    void SetAttribute(const char* name, const char* value);
    // Appends a tag named name with copies of the source's attributes and
    // children (not its text) and returns it.
    CGoXmlTag* AddRenamedCopy(const char* name, const CGoXmlTag& source);

    CGoXmlTag* GetFirstChild() const { return m_firstChild; }
    CGoXmlTag* GetNextSibling() const { return m_nextSibling; }
    CGoXmlTag* GetLastChild() const { return m_lastChild; }
    CGoXmlAttribute* GetFirstAttribute() const { return m_firstAttribute; }
    CGoXmlString& Name() { return m_name; }
    const CGoXmlString& Name() const { return m_name; }
    CGoXmlString& Text() { return m_text; }
    const CGoXmlString& Text() const { return m_text; }

    // Destroys every child and attribute; name and text stay.
    void RemoveChildren();
    void RemoveAttributes();

private:
    void CopyContentsFrom(const CGoXmlTag& source);
    void CopyAttributesFrom(const CGoXmlTag& source);

    CGoXmlTag* m_firstChild = nullptr;
    CGoXmlTag* m_nextSibling = nullptr;
    CGoXmlTag* m_lastChild = nullptr;
    CGoXmlString m_name;
    CGoXmlString m_text;
    CGoXmlAttribute* m_firstAttribute = nullptr;
    CGoXmlAttribute* m_lastAttribute = nullptr;
};

// Whether a name picks a child; a null or empty name stands for the tag
// itself.
inline bool GoXmlHasName(const char* name) { return name != nullptr && *name != '\0'; }

// AddChild; true.
bool GoXmlAddTag(CGoXmlTag* tag, const char* name, CGoXmlTag** out);
// A null or empty name gives the tag itself; otherwise FindChild.
bool GoXmlFindTag(CGoXmlTag* tag, const char* name, CGoXmlTag** out);
// A new deep copy (owned by the caller) of the element GoXmlFindTag finds.
bool GoXmlCopyTag(CGoXmlTag* tag, const char* name, CGoXmlTag** out);
// With a non-empty name, AddRenamedCopy; true in every case.
bool GoXmlWriteTagCopy(CGoXmlTag* tag, const char* name, const CGoXmlTag* source);
