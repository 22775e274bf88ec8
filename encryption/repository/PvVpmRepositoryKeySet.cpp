/*
 * Holds one user's key set and moves it to and from a "KS" element. ReadXml needs the version,
 * owner SID and "D", fills the fields through ReadData only for a key-set Major this program
 * understands, then through KeepData copies "D" and every element after it. WriteXml writes those
 * copies back instead of the fields until Set drops them; only then, or for a key set never read,
 * does WriteData build a fresh "D".
 */
#include "encryption/repository/PvVpmRepositoryKeySet.h"

#include "ZiVir/rtl/xml/GoXmlTag.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "encryption/base/VmHResult.h"
#include "encryption/base/VmLog.h"

#include <new>

CPvVpmRepositoryKeySet::CPvVpmRepositoryKeySet() = default;

CPvVpmRepositoryKeySet::CPvVpmRepositoryKeySet(const std::string& ownerSid) : m_ownerSid(ownerSid) {}

CPvVpmRepositoryKeySet::~CPvVpmRepositoryKeySet() = default;

HRESULT CPvVpmRepositoryKeySet::Set(const std::wstring& name, VaultionType allowedTypes, const CPvVpmKeyBlock& keyBlock,
                                    const CPvVpmPasswordTitleList& passwordTitles)
{
    // Dropping the kept copy makes WriteXml build "D" from these new values instead of writing the
    // old element back.
    m_keptData.reset();
    m_version = CPvVpmRepositoryKeySetVersion();
    m_name = name;
    m_allowedTypes = allowedTypes;
    m_keyBlock = keyBlock;
    m_passwordTitles = passwordTitles;
    return S_OK;
}

HRESULT CPvVpmRepositoryKeySet::ReadXml(CGoXmlTag* element)
{
    // Dropped first so that a key set that fails to read holds no stale copy from an earlier read.
    m_keptData.reset();
    if (element == nullptr || FAILED(m_version.ReadXmlChild(element, "V"))) {
        return VM_E_XML_VALUE;
    }
    if (!GoXmlReadString(element, "S", m_ownerSid, "")) {
        return VM_E_XML_VALUE;
    }
    CGoXmlTag* data = element->FindChild("D");
    if (data == nullptr) {
        return VM_E_XML_VALUE;
    }
    // With a higher stored Major the fields keep what they held before, while the data is still
    // kept below.
    if (CPvVpmRepositoryKeySetVersion().IsCompatible(m_version)) {
        ReadData(data);
    }
    return KeepData(data);
}

void CPvVpmRepositoryKeySet::ReadData(CGoXmlTag* data)
{
    // A missing "N" is not logged; only an "N" that exists but cannot be read is.
    if (!GoXmlReadWString(data, "N", m_name, L"") && data->FindChild("N") != nullptr) {
        VmLogError("CPvVpmRepositoryKeySet::ReadXml() - owner='", m_ownerSid, "' - failed to read user name");
    }
    int allowedTypes = 0;
    GoXmlReadInt(data, "AT", &allowedTypes, static_cast<int>(kDefaultAllowedTypes));
    m_allowedTypes = static_cast<VaultionType>(allowedTypes);

    // Cleared before reading so a missing or failed "KB" leaves no keys from an earlier read; a
    // failure is only logged.
    m_keyBlock.Clear();
    if (CGoXmlTag* keyBlock = data->FindChild("KB"); keyBlock != nullptr) {
        if (const HRESULT hr = m_keyBlock.ReadXml(keyBlock); FAILED(hr)) {
            VmLogError("CPvVpmRepositoryKeySet::ReadXml() - owner='", m_ownerSid, "' - failed to read key block : 0x",
                       VmHex(hr));
        }
    }
    m_passwordTitles.Clear();
    if (CGoXmlTag* titles = data->FindChild("PT"); titles != nullptr) {
        m_passwordTitles.ReadXml(titles);
    }
}

HRESULT CPvVpmRepositoryKeySet::KeepData(CGoXmlTag* data)
{
    try {
        auto kept = std::make_unique<CGoXmlTag>();
        // The loop starts at "D" itself and follows its siblings: for children "V", "S", "D", "X"
        // the holder gets copies of "D" and "X".
        for (const CGoXmlTag* item = data; item != nullptr; item = item->GetNextSibling()) {
            kept->AppendChild(new CGoXmlTag(*item));
        }
        // m_keptData is set only when every copy succeeded; after bad_alloc it stays empty and the
        // partly filled holder is freed.
        m_keptData = std::move(kept);
    } catch (const std::bad_alloc&) {
        VmLogError("CPvVpmRepositoryKeySet::ReadXml() - owner='", m_ownerSid, "' - failed to keep data : 0x",
                   VmHex(kVmOutOfMemory));
        return kVmOutOfMemory;
    }
    return S_OK;
}

HRESULT CPvVpmRepositoryKeySet::WriteXml(CGoXmlTag* element) const
{
    if (element == nullptr || FAILED(m_version.WriteXmlChild(element, "V")) ||
        !GoXmlWriteString(element, "S", m_ownerSid.c_str())) {
        return VM_E_XML_VALUE;
    }
    // "V" and "S" above come from the fields, so a key set of a later version keeps its stored
    // version number next to its kept data.
    if (!m_keptData) {
        return WriteData(element);
    }
    try {
        for (const CGoXmlTag* item = m_keptData->GetFirstChild(); item != nullptr; item = item->GetNextSibling()) {
            element->AppendChild(new CGoXmlTag(*item));
        }
    } catch (const std::bad_alloc&) {
        return kVmOutOfMemory;
    }
    return S_OK;
}

HRESULT CPvVpmRepositoryKeySet::WriteData(CGoXmlTag* element) const
{
    CGoXmlTag* data = element->AddChild("D");
    if (data == nullptr || !GoXmlWriteInt(data, "AT", static_cast<int>(m_allowedTypes)) ||
        !GoXmlWriteWString(data, "N", m_name)) {
        return VM_E_XML_VALUE;
    }
    CGoXmlTag* keyBlock = data->AddChild("KB");
    if (keyBlock == nullptr || FAILED(m_keyBlock.WriteXml(keyBlock))) {
        return VM_E_XML_VALUE;
    }
    CGoXmlTag* titles = data->AddChild("PT");
    if (titles == nullptr || FAILED(m_passwordTitles.WriteXml(titles))) {
        return VM_E_XML_VALUE;
    }
    return S_OK;
}
