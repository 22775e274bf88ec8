// The key repository: the key sets of a company's users with the login mode,
// two password-rule values and the default engine-key length. Its stored
// form is a document whose "Body" holds "Version", "Flags", "PassFlags",
// "PassMinLength", "DefFek2Len" and "KeySets" (one "KS" per key set).
//
// The repository owns its key sets; callers get them by reference or pointer.
#pragma once

#include "ZiVir/rtl/object/GoPtrVector.h"
#include "encryption/base/VmHResult.h"
#include "encryption/repository/PvVpmRepositoryKeySet.h"
#include "encryption/repository/PvVpmVersion.h"

#include <string>

class CGoXmlTag;

class CPvVpmRepository {
public:
    using KeySetList = CGoPtrVector<CPvVpmRepositoryKeySet>;

    static constexpr DWORD kFlagScardLogin = 0x02;
    // Stored and written back; nothing gives it a meaning.
    static constexpr DWORD kFlagBit0 = 0x01;
    // What a document without "DefFek2Len" stands for.
    static constexpr DWORD kStoredDefaultFek2Len = 1024;

    CPvVpmRepository();
    ~CPvVpmRepository();
    CPvVpmRepository(const CPvVpmRepository&) = delete;
    CPvVpmRepository& operator=(const CPvVpmRepository&) = delete;

    // Deletes every key set; version 1.1 and all values 0.
    void Reset();

    const CPvVpmRepositoryVersion& GetVersion() const { return m_version; }
    const KeySetList& GetKeySets() const { return m_keySets; }

    bool IsScardLogin() const { return (m_flags & kFlagScardLogin) != 0; }
    void SetScardLogin(bool on) { SetFlag(kFlagScardLogin, on); }
    bool IsFlagBit0() const { return (m_flags & kFlagBit0) != 0; }
    void SetFlagBit0(bool on) { SetFlag(kFlagBit0, on); }
    DWORD GetFlags() const { return m_flags; }

    DWORD GetPassFlags() const { return m_passFlags; }
    void SetPassFlags(DWORD value) { m_passFlags = value; }
    int GetPassMinLength() const { return m_passMinLength; }
    void SetPassMinLength(int value) { m_passMinLength = value; }
    DWORD GetDefFek2Len() const { return m_defFek2Len; }
    void SetDefFek2Len(DWORD bits) { m_defFek2Len = bits; }

    // The repository from the children of an element. A stored version of a
    // higher Major reads as that version with no values and no key sets
    // (result 0). A key set that fails to read ends the reading with
    // VM_E_XML_VALUE; the key sets before it stay.
    HRESULT ReadXml(CGoXmlTag* element);
    HRESULT WriteXml(CGoXmlTag* element) const;

    // The repository from a stored document's bytes. A document that does not
    // parse, or has no "Body" (VM_E_XML_VALUE), leaves the repository as it was.
    HRESULT ReadFromBytes(const void* data, DWORD length);
    // The document's bytes. A null buffer asks for the size; a too small one
    // gives HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) and the size.
    HRESULT WriteToBytes(BYTE* buffer, DWORD* length) const;

    // Replaces the content by copies of the other's key sets; the other's
    // values are not copied. VM_E_INCOMPATIBLE for a repository of a higher
    // Major (nothing changed); after any other failure this one is reset.
    HRESULT ImportKeySets(const CPvVpmRepository& other);

    // The first key set in list order that the selector matches, or
    // VM_E_NOT_FOUND with `keySet` left as it was.
    template <typename Selector>
    HRESULT FindKeySet(CPvVpmRepositoryKeySet*& keySet, Selector selector);
    template <typename Selector>
    HRESULT FindKeySet(const CPvVpmRepositoryKeySet*& keySet, Selector selector) const;

    HRESULT FindKeySetBySid(const std::string& sid, CPvVpmRepositoryKeySet*& keySet);
    HRESULT FindKeySetBySid(const std::string& sid, const CPvVpmRepositoryKeySet*& keySet) const;
    // The owner's key set, appended first when there is none (out of memory:
    // HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY), nothing appended).
    HRESULT FindOrAddKeySetBySid(const std::string& sid, CPvVpmRepositoryKeySet*& keySet);

private:
    void SetFlag(DWORD bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }
    // The "KeySets" list of the element in place of the current key sets.
    HRESULT ReadKeySets(CGoXmlTag* element);

    CPvVpmRepositoryVersion m_version;
    KeySetList m_keySets{true};
    DWORD m_flags = 0;
    DWORD m_passFlags = 0;
    int m_passMinLength = 0;
    DWORD m_defFek2Len = 0;
};

template <typename Selector>
HRESULT CPvVpmRepository::FindKeySet(CPvVpmRepositoryKeySet*& keySet, Selector selector)
{
    for (CPvVpmRepositoryKeySet* candidate : m_keySets) {
        if (selector.Match(candidate)) {
            keySet = candidate;
            return S_OK;
        }
    }
    return VM_E_NOT_FOUND;
}

template <typename Selector>
HRESULT CPvVpmRepository::FindKeySet(const CPvVpmRepositoryKeySet*& keySet, Selector selector) const
{
    for (const CPvVpmRepositoryKeySet* candidate : m_keySets) {
        if (selector.Match(candidate)) {
            keySet = candidate;
            return S_OK;
        }
    }
    return VM_E_NOT_FOUND;
}
