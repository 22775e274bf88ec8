/*
 * Keeps settings as elements of one in-memory XML document and reads and writes typed values in it
 * under the profile's critical section. Every public read or write takes the lock, resolves the
 * section path through GoXmlFindSection and hands the element to the XML value accessors; the
 * private helpers assume the lock is already held. Narrow writers share ReplaceNarrowText, which
 * rewrites an existing value in place, while wide text takes its own path. The process profile is
 * a function-local static that the GoProfile... functions forward to.
 */
#include "ZiVir/rtl/settings/GoProfile.h"

#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"

#include <cstring>
#include <string>

namespace {

// True only for a CharSet attribute of exactly "U", the marker the wide writers set; any other
// value or no attribute counts as narrow.
bool IsWide(const CGoXmlTag* element)
{
    const CGoXmlAttribute* charset = element->FindAttribute("CharSet");
    return charset != nullptr && std::strcmp(charset->Value().c_str(), "U") == 0;
}

}  // namespace

bool GoXmlFindSection(CGoXmlTag* body, const char* section, CGoXmlTag** out)
{
    *out = nullptr;
    if (body == nullptr) {
        return false;
    }
    // Walks one path part per pass: for "A\B" the first pass finds child A of body and skips the
    // backslash, the second finds B under A, then the terminator ends the loop.
    CGoXmlTag* current = body;
    const char* part = section ? section : "";
    while (*part != '\0') {
        const char* end = std::strchr(part, '\\');
        const size_t length = end ? static_cast<size_t>(end - part) : std::strlen(part);
        // Empty parts from a leading, trailing or doubled backslash move no deeper, so "\A\\B"
        // resolves like "A\B"; a null or empty path yields body itself.
        if (length > 0) {
            const std::string name(part, length);
            CGoXmlTag* child = nullptr;
            // A missing part fails the whole lookup and leaves *out null.
            if (!GoXmlFindTag(current, name.c_str(), &child) || child == nullptr) {
                return false;
            }
            current = child;
        }
        part += length;
        if (*part == '\\') {
            ++part;
        }
    }
    *out = current;
    return true;
}

CGoProfile::CGoProfile(BYTE flag) : m_flag(flag) {}

CGoProfile::~CGoProfile() = default;

CGoMemoryProfile::~CGoMemoryProfile() = default;

CGoRegistryProfile::~CGoRegistryProfile() = default;

CGoXmlTag* CGoProfile::FindSection(const char* section) const
{
    // Null both when the path is missing and when the document has no body.
    CGoXmlTag* found = nullptr;
    return GoXmlFindSection(m_document.GetBody(), section, &found) ? found : nullptr;
}

CGoXmlTag* CGoProfile::FindValue(const char* section, const char* name) const
{
    CGoXmlTag* element = FindSection(section);
    // A nameless lookup returns the section element itself, so a value can live in the section's
    // own text.
    if (element == nullptr || !GoXmlHasName(name)) {
        return element;
    }
    return element->FindChild(name);
}

HRESULT CGoProfile::ReadString(const char* section, const char* name, std::string& value, const char* defaultValue)
{
    // The default is stored before the lookup, so a missing section or value leaves it in place
    // while the call returns E_FAIL.
    CGoAutoLock lock(&m_lock);
    value = defaultValue ? defaultValue : "";
    CGoXmlTag* element = FindSection(section);
    return element != nullptr && GoXmlReadString(element, name, value, defaultValue) ? S_OK : E_FAIL;
}

HRESULT CGoProfile::ReadWString(const char* section, const char* name, std::wstring& value, const wchar_t* defaultValue)
{
    CGoAutoLock lock(&m_lock);
    value = defaultValue ? defaultValue : L"";
    CGoXmlTag* element = FindSection(section);
    return element != nullptr && GoXmlReadWString(element, name, value, defaultValue) ? S_OK : E_FAIL;
}

HRESULT CGoProfile::ReadInt(const char* section, const char* name, int* value, int defaultValue)
{
    CGoAutoLock lock(&m_lock);
    *value = defaultValue;
    CGoXmlTag* element = FindSection(section);
    return element != nullptr && GoXmlReadInt(element, name, value, defaultValue) ? S_OK : E_FAIL;
}

HRESULT CGoProfile::ReadDouble(const char* section, const char* name, double* value, double defaultValue)
{
    CGoAutoLock lock(&m_lock);
    *value = defaultValue;
    CGoXmlTag* element = FindSection(section);
    return element != nullptr && GoXmlReadDouble(element, name, value, defaultValue) ? S_OK : E_FAIL;
}

HRESULT CGoProfile::ReadBool(const char* section, const char* name, bool* value, bool defaultValue)
{
    CGoAutoLock lock(&m_lock);
    *value = defaultValue;
    CGoXmlTag* element = FindSection(section);
    return element != nullptr && GoXmlReadBool(element, name, value, defaultValue) ? S_OK : E_FAIL;
}

HRESULT CGoProfile::ReplaceNarrowText(const char* section, const char* name, const std::string& text)
{
    // Runs under the caller's lock; only a missing section fails, because a missing value is
    // appended.
    CGoXmlTag* section_element = FindSection(section);
    if (section_element == nullptr) {
        return E_FAIL;
    }
    // With no name the section element's own text is the value.
    CGoXmlTag* existing = GoXmlHasName(name) ? section_element->FindChild(name) : section_element;
    if (existing == nullptr) {
        return GoXmlWriteString(section_element, name, text.c_str()) ? S_OK : E_FAIL;
    }
    // A value that held a wide text would keep its marker and be decoded as
    // Base64; the marker is emptied so the narrow text reads back as written.
    if (IsWide(existing)) {
        existing->SetAttribute("CharSet", "");
    }
    // Assigning the text in place keeps the element's other attributes.
    existing->Text().Assign(text.data(), static_cast<int>(text.size()));
    return S_OK;
}

HRESULT CGoProfile::WriteString(const char* section, const char* name, const char* value)
{
    CGoAutoLock lock(&m_lock);
    return ReplaceNarrowText(section, name, value ? value : "");
}

HRESULT CGoProfile::WriteWString(const char* section, const char* name, const wchar_t* value)
{
    CGoAutoLock lock(&m_lock);
    CGoXmlTag* section_element = FindSection(section);
    // Unlike the narrow writers, a null text fails here instead of writing an empty value.
    if (section_element == nullptr || value == nullptr) {
        return E_FAIL;
    }
    CGoXmlTag* existing = GoXmlHasName(name) ? section_element->FindChild(name) : section_element;
    if (existing != nullptr) {
        // An existing value gets its text replaced by GoXmlSetWideText rather than a second
        // element being appended.
        return GoXmlSetWideText(existing, value) ? S_OK : E_FAIL;
    }
    return GoXmlWriteWString(section_element, name, value) ? S_OK : E_FAIL;
}

HRESULT CGoProfile::WriteInt(const char* section, const char* name, int value)
{
    CGoAutoLock lock(&m_lock);
    // std::to_string gives plain decimal digits, e.g. -42 becomes "-42".
    return ReplaceNarrowText(section, name, std::to_string(value));
}

HRESULT CGoProfile::WriteDouble(const char* section, const char* name, double value)
{
    CGoAutoLock lock(&m_lock);
    return ReplaceNarrowText(section, name, GoXmlDoubleText(value));
}

CGoRegistryProfile* GoGetProfile()
{
    // A function-local static: built once on the first call, with concurrent first calls waiting
    // for it, and destroyed at exit.
    static CGoRegistryProfile profile(0);
    return &profile;
}

HRESULT GoProfileReadString(const char* section, const char* name, std::string& value, const char* defaultValue)
{
    // Each GoProfile... function hands its arguments unchanged to the process profile, which takes
    // the profile lock; the default is stored here as well as there.
    value = defaultValue ? defaultValue : "";
    return GoGetProfile()->ReadString(section, name, value, defaultValue);
}

HRESULT GoProfileReadWString(const char* section, const char* name, std::wstring& value, const wchar_t* defaultValue)
{
    value = defaultValue ? defaultValue : L"";
    return GoGetProfile()->ReadWString(section, name, value, defaultValue);
}

HRESULT GoProfileReadInt(const char* section, const char* name, int* value, int defaultValue)
{
    *value = defaultValue;
    return GoGetProfile()->ReadInt(section, name, value, defaultValue);
}

HRESULT GoProfileReadDouble(const char* section, const char* name, double* value, double defaultValue)
{
    *value = defaultValue;
    return GoGetProfile()->ReadDouble(section, name, value, defaultValue);
}

HRESULT GoProfileReadBool(const char* section, const char* name, bool* value, bool defaultValue)
{
    *value = defaultValue;
    return GoGetProfile()->ReadBool(section, name, value, defaultValue);
}

HRESULT GoProfileWriteString(const char* section, const char* name, const char* value)
{
    return GoGetProfile()->WriteString(section, name, value);
}

HRESULT GoProfileWriteWString(const char* section, const char* name, const wchar_t* value)
{
    return GoGetProfile()->WriteWString(section, name, value);
}

HRESULT GoProfileWriteInt(const char* section, const char* name, int value)
{
    return GoGetProfile()->WriteInt(section, name, value);
}

HRESULT GoProfileWriteDouble(const char* section, const char* name, double value)
{
    return GoGetProfile()->WriteDouble(section, name, value);
}
