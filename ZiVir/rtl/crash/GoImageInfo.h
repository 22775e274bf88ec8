// One executable image file as the crash report names it: its path, its
// version text and its link time stamp. ELF files carry neither a version
// resource nor a link time, so on this system the version is "unknown" and
// the time stamp 0; the fields stay for the report's layout.
#pragma once

#include "ZiVir/rtl/xml/GoXmlRecord.h"
#include "platform/WinTypes.h"

#include <string>

// The program's own executable; empty when it cannot be read.
std::string GoGetExecutablePath();

class CGoImageInfo : public CGoXmlRecord {
public:
    // The program's own executable.
    CGoImageInfo();
    explicit CGoImageInfo(const char* path);
    CGoImageInfo(const CGoImageInfo&) = default;
    CGoImageInfo& operator=(const CGoImageInfo&) = default;
    ~CGoImageInfo() override;

    // The given path, or the executable's for a null or empty one.
    void Set(const char* path);
    // Empty path and version, time stamp 0.
    void Clear();

    const std::string& GetPath() const { return m_path; }
    const std::string& GetVersion() const { return m_version; }
    DWORD GetTimestamp() const { return m_timestamp; }
    // The file name without folder and extension.
    std::string GetName() const;
    // The file name with its extension.
    std::string GetFileName() const;
    // A shared library: "DLL", or an ELF shared object ("x.so", "x.so.6").
    bool IsDll() const;

    // Children "path", "version", "timestamp".
    bool WriteXml(CGoXmlTag* element) const override;
    bool ReadXml(CGoXmlTag* element) override;

private:
    std::string m_path;
    std::string m_version;
    DWORD m_timestamp = 0;
};

// The version text of an image file that has none.
inline constexpr const char* kGoUnknownImageVersion = "unknown";
