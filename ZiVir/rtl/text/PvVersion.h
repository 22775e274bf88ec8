// Four-part version numbers (major.minor.build.revision) and the product
// version a file carries.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>
#include <ostream>
#include <string>

// One 64-bit value: major in bits 48-63, minor 32-47, build 16-31, revision
// 0-15, so comparing the values compares the versions part by part.
class CPvVersion {
public:
    CPvVersion() = default;
    CPvVersion(const std::string& text) { Parse(text); }
    CPvVersion(const char* text) { Parse(text ? text : ""); }
    CPvVersion& operator=(const char* text) { return Parse(text ? text : ""); }

    // Reads "major.minor.build.revision"; an incomplete text leaves the value
    // as it was. Each part keeps its low 16 bits; extra dots end up in the
    // revision text, of which only the leading digits count.
    CPvVersion& Parse(const std::string& text);

    std::uint16_t Major() const { return Field(48); }
    std::uint16_t Minor() const { return Field(32); }
    std::uint16_t Build() const { return Field(16); }
    std::uint16_t Revision() const { return Field(0); }
    void SetMajor(std::uint16_t value) { SetPart(48, value); }
    void SetMinor(std::uint16_t value) { SetPart(32, value); }
    void SetBuild(std::uint16_t value) { SetPart(16, value); }
    void SetRevision(std::uint16_t value) { SetPart(0, value); }

    std::uint64_t GetValue() const { return m_value; }

    bool operator<(const CPvVersion& other) const { return m_value < other.m_value; }
    bool operator<=(const CPvVersion& other) const { return m_value <= other.m_value; }
    bool operator>(const CPvVersion& other) const { return m_value > other.m_value; }
    bool operator>=(const CPvVersion& other) const { return m_value >= other.m_value; }
    bool operator==(const CPvVersion& other) const { return m_value == other.m_value; }

private:
    std::uint16_t Field(int shift) const { return static_cast<std::uint16_t>(m_value >> shift); }
    void SetPart(int shift, std::uint16_t value)
    {
        m_value = (m_value & ~(std::uint64_t{0xFFFF} << shift)) | (std::uint64_t{value} << shift);
    }

    std::uint64_t m_value = 0;
};

// major.minor.build.revision in decimal.
std::ostream& operator<<(std::ostream& stream, const CPvVersion& version);

// The product version of the file's version resource. Files on this platform
// carry none: a missing file gives its Win32 error, any other file
// HRESULT_FROM_WIN32(ERROR_RESOURCE_TYPE_NOT_FOUND), as for a Windows file
// without a version resource.
HRESULT GetFileProductVersion(const wchar_t* path, CPvVersion& version);
