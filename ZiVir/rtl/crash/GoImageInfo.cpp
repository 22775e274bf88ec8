/*
 * Fills an image's path, falling back to the executable's path, and sets a fixed placeholder
 * version and time stamp. The file names and the shared-library test are derived from that path.
 * The three fields are written and read as XML children.
 */
#include "ZiVir/rtl/crash/GoImageInfo.h"

#include "ZiVir/rtl/file/GoPath.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "platform/ProgramFile.h"

#include <strings.h>

std::string GoGetExecutablePath() { return vmplat::GetProgramFile(); }

CGoImageInfo::CGoImageInfo() { Set(nullptr); }

CGoImageInfo::CGoImageInfo(const char* path) { Set(path); }

CGoImageInfo::~CGoImageInfo() = default;

void CGoImageInfo::Set(const char* path)
{
    // A null path and an empty path both fall back to the executable, and its path may itself come
    // back empty.
    m_path = path != nullptr && *path != '\0' ? std::string(path) : GoGetExecutablePath();
    m_version = kGoUnknownImageVersion;
    m_timestamp = 0;
}

void CGoImageInfo::Clear()
{
    m_path.clear();
    m_version.clear();
    m_timestamp = 0;
}

std::string CGoImageInfo::GetName() const { return CGoPath(m_path.c_str()).GetName(); }

std::string CGoImageInfo::GetFileName() const { return CGoPath(m_path.c_str()).GetFileName(); }

bool CGoImageInfo::IsDll() const
{
    const CGoPath path(m_path.c_str());
    const std::string& extension = path.GetExtension();
    // The "dll" test ignores case, but "so" matches only in lower case.
    if (strcasecmp(extension.c_str(), "dll") == 0 || extension == "so") return true;
    // A versioned shared object: the name ends in ".so" before the version.
    const std::string& name = path.GetName();
    // Versioned objects such as "x.so.6" or "x.so.6.0" pass when the name ends in ".so" or
    // contains ".so.". The name must also be longer than ".so" alone.
    return name.size() > 3 && (name.compare(name.size() - 3, 3, ".so") == 0 || name.find(".so.") != std::string::npos);
}

bool CGoImageInfo::WriteXml(CGoXmlTag* element) const
{
    GoXmlWriteString(element, "path", m_path.c_str());
    GoXmlWriteString(element, "version", m_version.c_str());
    GoXmlWriteULong(element, "timestamp", m_timestamp);
    return true;
}

bool CGoImageInfo::ReadXml(CGoXmlTag* element)
{
    // A missing child reads as empty text or 0. ReadXml reports success in every case.
    GoXmlReadString(element, "path", m_path, "");
    GoXmlReadString(element, "version", m_version, "");
    ULONG timestamp = 0;
    // The value is read into a ULONG first because the field is a DWORD.
    GoXmlReadULong(element, "timestamp", &timestamp, 0);
    m_timestamp = timestamp;
    return true;
}
