/*
 * Keeps the repository's settings and its owned key sets and moves them through a stored XML
 * document. ReadFromBytes parses bytes and hands the body to ReadXml, which resets, reads the
 * version and, only when this program's Major is at least the stored one, reads the settings and
 * one key set per "KeySets" child. ImportKeySets round-trips another repository's key sets through
 * a scratch document, and the Find methods walk the list with a selector.
 */
#include "encryption/repository/PvVpmRepository.h"

#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/rtl/xml/GoXmlIterator.h"
#include "ZiVir/rtl/xml/GoXmlParser.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "encryption/base/VmHResult.h"
#include "encryption/base/VmLog.h"
#include "encryption/repository/PvVpmRepositoryKeysetSelectorBySid.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>

CPvVpmRepository::CPvVpmRepository() { Reset(); }

CPvVpmRepository::~CPvVpmRepository() = default;

void CPvVpmRepository::Reset()
{
    m_keySets.Clear(true);
    m_version = CPvVpmRepositoryVersion();
    m_flags = 0;
    m_passFlags = 0;
    m_passMinLength = 0;
    m_defFek2Len = 0;
}

HRESULT CPvVpmRepository::ReadXml(CGoXmlTag* element)
{
    // Resetting first means a failed read never mixes with earlier content; the values stay 0 and,
    // when the version cannot be read, it stays 1.1.
    Reset();
    if (element == nullptr || FAILED(m_version.ReadXmlChild(element, "Version"))) {
        VmLogError("CPvVpmRepository::ReadXml() - failed to read version : 0x", VmHex(VM_E_XML_VALUE));
        return VM_E_XML_VALUE;
    }
    // Example: a stored Major 2 against the current 1 gives 1 >= 2 false, so only the version is
    // kept.
    if (!CPvVpmRepositoryVersion().IsCompatible(m_version)) {
        // Data of a later format: the caller tells by the version.
        return S_OK;
    }
    GoXmlReadULong(element, "Flags", &m_flags, 0);
    GoXmlReadULong(element, "PassFlags", &m_passFlags, 0);
    GoXmlReadInt(element, "PassMinLength", &m_passMinLength, 0);
    // A document with no "DefFek2Len" means 1024, unlike Reset's 0.
    GoXmlReadULong(element, "DefFek2Len", &m_defFek2Len, kStoredDefaultFek2Len);
    return ReadKeySets(element);
}

HRESULT CPvVpmRepository::ReadKeySets(CGoXmlTag* element)
{
    m_keySets.Clear(false);
    CGoXmlIterator it;
    int index = 0;
    for (CGoXmlTag* child = GoXmlFirstChild(element, "KeySets", nullptr, it); child;
         child = GoXmlNextChild(it), ++index) {
        HRESULT hr = S_OK;
        try {
            auto keySet = std::make_unique<CPvVpmRepositoryKeySet>();
            hr = keySet->ReadXml(child);
            if (SUCCEEDED(hr)) {
                // Reserving while the unique_ptr still owns the key set means a bad_alloc here
                // frees it before ownership passes to the list.
                m_keySets.reserve(m_keySets.size() + 1);
                m_keySets.Add(keySet.release());
            }
        } catch (const std::bad_alloc&) {
            hr = kVmOutOfMemory;
        }
        if (FAILED(hr)) {
            // Out-of-memory passes through as it is; every other key-set failure, whatever its
            // code, becomes VM_E_XML_VALUE.
            if (hr != kVmOutOfMemory) {
                hr = VM_E_XML_VALUE;
            }
            VmLogError("CPvVpmRepository::ReadXml() - key set ", index, " - failed to read : 0x", VmHex(hr));
            return hr;
        }
    }
    return S_OK;
}

HRESULT CPvVpmRepository::WriteXml(CGoXmlTag* element) const
{
    if (element == nullptr || FAILED(m_version.WriteXmlChild(element, "Version")) ||
        !GoXmlWriteInt(element, "Flags", static_cast<int>(m_flags)) ||
        !GoXmlWriteULong(element, "PassFlags", m_passFlags) ||
        !GoXmlWriteInt(element, "PassMinLength", m_passMinLength) ||
        !GoXmlWriteULong(element, "DefFek2Len", m_defFek2Len)) {
        return VM_E_XML_VALUE;
    }
    CGoXmlTag* list = element->AddChild("KeySets");
    if (list == nullptr) {
        return VM_E_XML_VALUE;
    }
    for (const CPvVpmRepositoryKeySet* keySet : m_keySets) {
        CGoXmlTag* item = list->AddChild("KS");
        if (item == nullptr) {
            return VM_E_XML_VALUE;
        }
        if (const HRESULT hr = keySet->WriteXml(item); FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

HRESULT CPvVpmRepository::ReadFromBytes(const void* data, DWORD length)
{
    // The parser takes an int length, so for example 0x80000000 gives E_INVALIDARG before anything
    // is parsed.
    if (length > static_cast<DWORD>(INT_MAX)) {
        return E_INVALIDARG;
    }
    CGoXmlDocument document;
    if (const HRESULT hr = GoReadXmlDocumentFromMem(document, data, static_cast<int>(length)); FAILED(hr)) {
        return hr;
    }
    CGoXmlTag* body = document.GetBody();
    if (body == nullptr) {
        VmLogError("CPvVpmRepository::ReadFromBytes() - no body : 0x", VmHex(VM_E_XML_VALUE));
        return VM_E_XML_VALUE;
    }
    return ReadXml(body);
}

HRESULT CPvVpmRepository::WriteToBytes(BYTE* buffer, DWORD* length) const
{
    if (length == nullptr) {
        return E_POINTER;
    }
    CGoXmlDocument document;
    CGoXmlTag* body = document.GetBody();
    if (body == nullptr) {
        return VM_E_XML_VALUE;
    }
    if (const HRESULT hr = WriteXml(body); FAILED(hr)) {
        return hr;
    }
    BYTE* bytes = nullptr;
    DWORD size = 0;
    const HRESULT hr = GoWriteXmlDocumentToMem(document, &bytes, &size, false);
    // Taking ownership at once frees the document bytes on every return below, the failure path
    // included.
    std::unique_ptr<BYTE[]> owned(bytes);
    if (FAILED(hr)) {
        return hr;
    }
    if (buffer == nullptr) {
        *length = size;
        return S_OK;
    }
    // Example: *length 100 and a 240-byte document give ERROR_INSUFFICIENT_BUFFER with *length set
    // to 240, so a second call with 240 bytes succeeds.
    if (*length < size) {
        *length = size;
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    if (size != 0) {
        std::memcpy(buffer, owned.get(), size);
    }
    *length = size;
    return S_OK;
}

HRESULT CPvVpmRepository::ImportKeySets(const CPvVpmRepository& other)
{
    // The check uses this repository's own version: this 1.1 with another 2.0 gives 1 >= 2 false
    // and nothing changes.
    if (!m_version.IsCompatible(other.m_version)) {
        return VM_E_INCOMPATIBLE;
    }
    // The other's key sets are written out before this one is reset, so that
    // importing from itself keeps them.
    CGoXmlDocument document;
    CGoXmlTag* body = document.GetBody();
    HRESULT hr = body ? other.WriteXml(body) : VM_E_XML_VALUE;
    Reset();
    if (SUCCEEDED(hr)) {
        hr = ReadKeySets(body);
    }
    if (FAILED(hr)) {
        // A partial import is dropped: key sets read before a failure are deleted by this second
        // Reset.
        Reset();
    }
    return hr;
}

HRESULT CPvVpmRepository::FindKeySetBySid(const std::string& sid, CPvVpmRepositoryKeySet*& keySet)
{
    return FindKeySet(keySet, CPvVpmRepositoryKeysetSelectorBySid(sid));
}

HRESULT CPvVpmRepository::FindKeySetBySid(const std::string& sid, const CPvVpmRepositoryKeySet*& keySet) const
{
    return FindKeySet(keySet, CPvVpmRepositoryKeysetSelectorBySid(sid));
}

HRESULT CPvVpmRepository::FindOrAddKeySetBySid(const std::string& sid, CPvVpmRepositoryKeySet*& keySet)
{
    const HRESULT hr = FindKeySetBySid(sid, keySet);
    // Only VM_E_NOT_FOUND leads to adding; a found key set gives S_OK, and any other code is
    // returned unchanged.
    if (hr != VM_E_NOT_FOUND) {
        return hr;
    }
    try {
        auto added = std::make_unique<CPvVpmRepositoryKeySet>(sid);
        m_keySets.reserve(m_keySets.size() + 1);
        // keySet is set only once reserve has succeeded, so an out-of-memory result leaves it as
        // it was.
        keySet = added.get();
        m_keySets.Add(added.release());
    } catch (const std::bad_alloc&) {
        return kVmOutOfMemory;
    }
    return S_OK;
}
