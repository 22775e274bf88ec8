// The modules (loaded images) of the process as the crash report lists them,
// and the list of them kept in the order of their base addresses.
#pragma once

#include "ZiVir/rtl/crash/GoImageInfo.h"
#include "ZiVir/rtl/object/GoPtrVector.h"
#include "ZiVir/rtl/xml/GoXmlRecord.h"
#include "platform/WinTypes.h"

#include <string>

struct GoModuleRecord;

class CGoModuleInfo : public CGoXmlRecord {
public:
    // Handle and numbers 0, the executable's image info, no base name.
    CGoModuleInfo();
    // A module as the process's mappings give it; its handle is its base
    // address, as a module handle is on the system the report comes from.
    explicit CGoModuleInfo(const GoModuleRecord& record);
    CGoModuleInfo(const CGoModuleInfo&) = default;
    CGoModuleInfo& operator=(const CGoModuleInfo&) = default;
    ~CGoModuleInfo() override;
    CGoModuleInfo* Clone() const { return new CGoModuleInfo(*this); }

    ULONGLONG GetHandle() const { return m_handle; }
    const CGoImageInfo& GetImageInfo() const { return m_imageInfo; }
    ULONGLONG GetBaseAddress() const { return m_baseAddress; }
    DWORD GetImageSize() const { return m_imageSize; }
    ULONGLONG GetEntryPoint() const { return m_entryPoint; }
    const std::string& GetBaseName() const { return m_baseName; }

    // Children "hmodule", "imageinfo", "baseaddress", "imagesize",
    // "entrypoint"; the base name is not written.
    bool WriteXml(CGoXmlTag* element) const override;
    bool ReadXml(CGoXmlTag* element) override;

private:
    ULONGLONG m_handle = 0;
    CGoImageInfo m_imageInfo;
    ULONGLONG m_baseAddress = 0;
    DWORD m_imageSize = 0;
    ULONGLONG m_entryPoint = 0;
    std::string m_baseName;
};

// Owns its modules, kept sorted by base address, ascending.
class CGoModuleList : public CGoPtrVector<CGoModuleInfo>, public CGoXmlRecord {
public:
    CGoModuleList() : CGoPtrVector<CGoModuleInfo>(true) {}
    CGoModuleList(const CGoModuleList&) = delete;
    CGoModuleList& operator=(const CGoModuleList&) = delete;
    ~CGoModuleList() override;

    // Empties the list and lists every module loaded in the process; false
    // when the process's mappings cannot be read (the list stays empty).
    bool Enumerate();
    // Sorts by base address, ascending.
    void Sort();
    // Null, or the last module (in list order) whose base address lies below
    // the address.
    void FindByAddress(ULONGLONG address, CGoModuleInfo** module) const;
    // Empties the other list and appends a copy of every module.
    void CopyTo(CGoModuleList& other) const;

    // A child "modules" with one "m" per module.
    bool WriteXml(CGoXmlTag* element) const override;
    bool ReadXml(CGoXmlTag* element) override;
};
