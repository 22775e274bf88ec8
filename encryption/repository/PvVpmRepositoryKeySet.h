// One user's entry in the key repository: the owner's SID, the user name the
// login offers, the encryption types the user may use, the key block with
// the user's company keys and the titles of the user's password keys.
//
// A key set read from a document keeps a copy of its "D" element and of the
// elements after it, and writes exactly that copy back until Set gives it
// new values, so data of a later key-set version survives this program.
#pragma once

#include "encryption/base/VaultionType.h"
#include "encryption/repository/PvVpmKeyBlock.h"
#include "encryption/repository/PvVpmPasswordTitleList.h"
#include "encryption/repository/PvVpmVersion.h"

#include <memory>
#include <string>

class CGoXmlTag;

class CPvVpmRepositoryKeySet {
public:
    // Allowed types of a new key set: none, common, individual, mobile, group.
    static constexpr VaultionType kDefaultAllowedTypes = 0x1F;

    CPvVpmRepositoryKeySet();
    explicit CPvVpmRepositoryKeySet(const std::string& ownerSid);
    ~CPvVpmRepositoryKeySet();
    CPvVpmRepositoryKeySet(const CPvVpmRepositoryKeySet&) = delete;
    CPvVpmRepositoryKeySet& operator=(const CPvVpmRepositoryKeySet&) = delete;

    const CPvVpmRepositoryKeySetVersion& GetVersion() const { return m_version; }
    const std::string& GetOwnerSid() const { return m_ownerSid; }
    const std::wstring& GetName() const { return m_name; }
    VaultionType GetAllowedTypes() const { return m_allowedTypes; }
    const CPvVpmKeyBlock& GetKeyBlock() const { return m_keyBlock; }
    const CPvVpmPasswordTitleList& GetPasswordTitles() const { return m_passwordTitles; }

    // Drops the kept data, stamps the current key-set version and takes
    // copies of the values; the owner SID stays. Returns 0.
    HRESULT Set(const std::wstring& name, VaultionType allowedTypes, const CPvVpmKeyBlock& keyBlock,
                const CPvVpmPasswordTitleList& passwordTitles);

    // "V", "S" and "D" are required (VM_E_XML_VALUE). The data inside "D" is
    // read only when this program understands the key set's version; what
    // cannot be read there is logged and not reported.
    HRESULT ReadXml(CGoXmlTag* element);
    // "V", "S", then the kept data or a fresh "D" ("AT", "N", "KB", "PT").
    HRESULT WriteXml(CGoXmlTag* element) const;

private:
    void ReadData(CGoXmlTag* data);
    HRESULT KeepData(CGoXmlTag* data);
    HRESULT WriteData(CGoXmlTag* element) const;

    CPvVpmRepositoryKeySetVersion m_version;
    // Unnamed holder whose children are copies of "D" and what followed it.
    std::unique_ptr<CGoXmlTag> m_keptData;
    std::string m_ownerSid;
    std::wstring m_name;
    VaultionType m_allowedTypes = kDefaultAllowedTypes;
    CPvVpmKeyBlock m_keyBlock;
    CPvVpmPasswordTitleList m_passwordTitles;
};
