// Settings profiles: typed values (narrow and wide strings, integers,
// doubles, booleans) addressed by a section and a value name and kept in an
// XML document in memory. A section is an element under Body (the empty
// section is Body itself; "A\B" walks the children A, then B); a value is the
// section's first child of that name, ignoring case, and its text is written
// as the XML value accessors write it. Sections are never created.
//
// The process has one profile, GoGetProfile(); the GoProfile... functions
// forward to it. The application writes the log settings into it at start-up
// and the library reads them. Nothing loads or saves it.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <string>

class CGoProfile {
public:
    explicit CGoProfile(BYTE flag = 0);
    virtual ~CGoProfile();
    CGoProfile(const CGoProfile&) = delete;
    CGoProfile& operator=(const CGoProfile&) = delete;

    // Readers store the default first; 0 when the value exists, else E_FAIL.
    virtual HRESULT ReadString(const char* section, const char* name, std::string& value, const char* defaultValue);
    virtual HRESULT ReadWString(const char* section, const char* name, std::wstring& value,
                                const wchar_t* defaultValue);
    virtual HRESULT ReadInt(const char* section, const char* name, int* value, int defaultValue);
    virtual HRESULT ReadDouble(const char* section, const char* name, double* value, double defaultValue);
    virtual HRESULT ReadBool(const char* section, const char* name, bool* value, bool defaultValue);

    // Writers replace the text of an existing value (its attributes stay) or
    // append a new one; 0 when stored, E_FAIL for a missing section.
    virtual HRESULT WriteString(const char* section, const char* name, const char* value);
    // Always stores the UTF-16 form (CharSet="U"); a null text fails.
    virtual HRESULT WriteWString(const char* section, const char* name, const wchar_t* value);
    virtual HRESULT WriteInt(const char* section, const char* name, int value);
    // Six decimals with "." as the decimal point, whatever the locale.
    virtual HRESULT WriteDouble(const char* section, const char* name, double value);

protected:
    BYTE m_flag;

private:
    CGoXmlTag* FindSection(const char* section) const REQUIRES(m_lock);
    CGoXmlTag* FindValue(const char* section, const char* name) const REQUIRES(m_lock);
    HRESULT ReplaceNarrowText(const char* section, const char* name, const std::string& text) REQUIRES(m_lock);

    CGoXmlDocument m_document GUARDED_BY(m_lock);
    // Writes happen at start-up before readers run, but a lock keeps a late
    // write from racing a reader on another thread.
    mutable CGoCriticalSection m_lock;
};

class CGoMemoryProfile : public CGoProfile {
public:
    explicit CGoMemoryProfile(BYTE flag = 0) : CGoProfile(flag) {}
    ~CGoMemoryProfile() override;
};

class CGoRegistryProfile : public CGoMemoryProfile {
public:
    explicit CGoRegistryProfile(BYTE flag = 0) : CGoMemoryProfile(flag) {}
    ~CGoRegistryProfile() override;
};

// Walks from body through one child per part of the section path (split at
// "\", empty parts skipped, names ignoring case); false when a part is missing.
bool GoXmlFindSection(CGoXmlTag* body, const char* section, CGoXmlTag** out);

// The process profile: built on first use, destroyed at process exit.
CGoRegistryProfile* GoGetProfile();

HRESULT GoProfileReadString(const char* section, const char* name, std::string& value, const char* defaultValue);
HRESULT GoProfileReadWString(const char* section, const char* name, std::wstring& value, const wchar_t* defaultValue);
HRESULT GoProfileReadInt(const char* section, const char* name, int* value, int defaultValue);
HRESULT GoProfileReadDouble(const char* section, const char* name, double* value, double defaultValue);
HRESULT GoProfileReadBool(const char* section, const char* name, bool* value, bool defaultValue);
HRESULT GoProfileWriteString(const char* section, const char* name, const char* value);
HRESULT GoProfileWriteWString(const char* section, const char* name, const wchar_t* value);
HRESULT GoProfileWriteInt(const char* section, const char* name, int value);
HRESULT GoProfileWriteDouble(const char* section, const char* name, double value);
