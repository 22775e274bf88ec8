/*
 * Builds module entries from the process's mapping records and lists them through GoForEachModule.
 * The list is kept sorted by base address for lookups, and both entries and lists move to and from
 * XML. Enumerate and ReadXml both end with Sort, which gives FindByAddress the ascending order it
 * relies on. The list owns its entries, and each entry is held by a unique_ptr until Add has taken
 * it.
 */
#include "ZiVir/rtl/crash/GoModuleInfo.h"

#include "ZiVir/rtl/crash/GoCrashText.h"
#include "ZiVir/rtl/except/GoProcessMaps.h"
#include "ZiVir/rtl/file/GoPath.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"

#include <algorithm>
#include <memory>

CGoModuleInfo::CGoModuleInfo() = default;

CGoModuleInfo::CGoModuleInfo(const GoModuleRecord& record)
    : m_handle(record.base),
      m_imageInfo(record.path),
      m_baseAddress(record.base),
      m_imageSize(static_cast<DWORD>(record.size)),
      m_entryPoint(record.entryPoint),
      m_baseName(CGoPath(record.path).GetFileName())
{}

CGoModuleInfo::~CGoModuleInfo() = default;

bool CGoModuleInfo::WriteXml(CGoXmlTag* element) const
{
    GoXmlWriteAddress64(element, "hmodule", m_handle);
    GoXmlWriteObject(element, "imageinfo", m_imageInfo);
    GoXmlWriteAddress64(element, "baseaddress", m_baseAddress);
    GoXmlWriteULong(element, "imagesize", m_imageSize);
    GoXmlWriteAddress64(element, "entrypoint", m_entryPoint);
    return true;
}

bool CGoModuleInfo::ReadXml(CGoXmlTag* element)
{
    GoXmlReadAddress64(element, "hmodule", &m_handle, 0);
    const bool imageRead = GoXmlReadObject(element, "imageinfo", m_imageInfo);
    GoXmlReadAddress64(element, "baseaddress", &m_baseAddress, 0);
    ULONG size = 0;
    GoXmlReadULong(element, "imagesize", &size, 0);
    m_imageSize = size;
    GoXmlReadAddress64(element, "entrypoint", &m_entryPoint, 0);
    // The base name is not stored in XML, so it is rebuilt here from the image path just read.
    m_baseName = CGoPath(m_imageInfo.GetPath().c_str()).GetFileName();
    // Only the image info's read decides the result; the numeric children fall back to 0.
    return imageRead;
}

CGoModuleList::~CGoModuleList() = default;

namespace {

bool AddModule(const GoModuleRecord& record, void* context)
{
    auto& list = *static_cast<CGoModuleList*>(context);
    auto module = std::make_unique<CGoModuleInfo>(record);
    // If Add throws, the unique_ptr frees the module; release comes only after the list holds it.
    list.Add(module.get());
    module.release();
    return true;
}

}  // namespace

bool CGoModuleList::Enumerate()
{
    Clear(false);
    if (!GoForEachModule(&AddModule, this)) {
        // The list is cleared again so that an interrupted walk leaves no partial list behind.
        Clear(false);
        return false;
    }
    Sort();
    return true;
}

void CGoModuleList::Sort()
{
    // A stable sort keeps modules that share a base address in their original order.
    std::stable_sort(begin(), end(), [](const CGoModuleInfo* left, const CGoModuleInfo* right) {
        return left->GetBaseAddress() < right->GetBaseAddress();
    });
}

void CGoModuleList::FindByAddress(ULONGLONG address, CGoModuleInfo** module) const
{
    *module = nullptr;
    // The list is ascending, so the first base below the address, searching from the end, is the
    // highest such base. For example, bases 0x1000 and 0x5000 with address 0x3000 give the 0x1000
    // module. An address equal to a base does not select that module, and the image size is not
    // consulted.
    for (auto it = rbegin(); it != rend(); ++it) {
        if ((*it)->GetBaseAddress() < address) {
            *module = *it;
            return;
        }
    }
}

void CGoModuleList::CopyTo(CGoModuleList& other) const
{
    other.Clear(false);
    for (const CGoModuleInfo* module : *this) {
        auto copy = std::make_unique<CGoModuleInfo>(*module);
        other.Add(copy.get());
        copy.release();
    }
}

bool CGoModuleList::WriteXml(CGoXmlTag* element) const { return GoXmlWriteObjectList(element, "modules", "m", *this); }

bool CGoModuleList::ReadXml(CGoXmlTag* element)
{
    const bool read = GoXmlReadObjectList(element, "modules", "m", *this);
    // Sorting happens after the read because the XML order need not be ascending. The read's own
    // result is still returned.
    Sort();
    return read;
}
