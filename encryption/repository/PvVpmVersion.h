// Version stamps of the key repository and of its key sets. A program
// understands stored data when its own current version has a Major greater
// than or equal to the stored Major; Minor never matters.
#pragma once

#include "ZiVir/rtl/xml/GoXmlTag.h"
#include "platform/WinTypes.h"

class CPvVpmVersion {
public:
    CPvVpmVersion(DWORD major, DWORD minor) : m_major(major), m_minor(minor) {}
    virtual ~CPvVpmVersion() = default;
    CPvVpmVersion(const CPvVpmVersion&) = default;
    // Copies Major and Minor; the target keeps its own class.
    CPvVpmVersion& operator=(const CPvVpmVersion&) = default;

    DWORD GetMajor() const { return m_major; }
    DWORD GetMinor() const { return m_minor; }

    // Called on the program's current version with the stored one.
    bool IsCompatible(const CPvVpmVersion& stored) const { return m_major >= stored.m_major; }

    // "Major" and "Minor" among the element's children. Reading needs both;
    // otherwise VM_E_XML_VALUE and the version is unchanged.
    HRESULT ReadXml(CGoXmlTag* element);
    HRESULT WriteXml(CGoXmlTag* element) const;

    // The same inside the element's child of that name ("Version", "V").
    HRESULT ReadXmlChild(CGoXmlTag* parent, const char* name);
    HRESULT WriteXmlChild(CGoXmlTag* parent, const char* name) const;

private:
    DWORD m_major;
    DWORD m_minor;
};

// The current version of the repository format.
class CPvVpmRepositoryVersion : public CPvVpmVersion {
public:
    CPvVpmRepositoryVersion() : CPvVpmVersion(1, 1) {}
    using CPvVpmVersion::operator=;
};

// The current version of the key-set format.
class CPvVpmRepositoryKeySetVersion : public CPvVpmVersion {
public:
    CPvVpmRepositoryKeySetVersion() : CPvVpmVersion(1, 1) {}
    using CPvVpmVersion::operator=;
};
