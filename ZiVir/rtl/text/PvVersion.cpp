/*
 * Parses and prints four-part versions, and stands in for reading a file's version resource, which
 * files here do not have.
 */
#include "ZiVir/rtl/text/PvVersion.h"

#include "platform/TextConv.h"
#include "platform/WinError.h"

#include <sys/stat.h>

#include <cstdlib>

namespace {

constexpr DWORD kErrorResourceTypeNotFound = 1813;

}  // namespace

CPvVersion& CPvVersion::Parse(const std::string& text)
{
    std::size_t dots[3];
    std::size_t from = 0;
    for (std::size_t& dot : dots) {
        dot = text.find('.', from);
        // A missing dot or an empty piece stops parsing with the value unchanged: "1..2.3" stops
        // at its second dot.
        if (dot == std::string::npos || dot == from) return *this;
        from = dot + 1;
    }
    // The revision must not be empty either, so "1.2.3." is rejected.
    if (from >= text.size()) return *this;

    // The leading number of each piece, as atoi reads it, but without its
    // undefined overflow: a value too large for the reader saturates.
    const auto number = [&](std::size_t begin, std::size_t end) {
        // strtoll saturates, then the cast keeps the low 16 bits. So "70000" gives 4464, an
        // overlong number gives 65535, "-1" gives 65535, and text without digits gives 0.
        return static_cast<std::uint16_t>(std::strtoll(text.substr(begin, end - begin).c_str(), nullptr, 10));
    };
    const std::uint16_t major = number(0, dots[0]);
    const std::uint16_t minor = number(dots[0] + 1, dots[1]);
    const std::uint16_t build = number(dots[1] + 1, dots[2]);
    const std::uint16_t revision = number(dots[2] + 1, text.size());
    SetMajor(major);
    SetMinor(minor);
    SetBuild(build);
    SetRevision(revision);
    return *this;
}

std::ostream& operator<<(std::ostream& stream, const CPvVersion& version)
{
    return stream << version.Major() << '.' << version.Minor() << '.' << version.Build() << '.' << version.Revision();
}

HRESULT GetFileProductVersion(const wchar_t* path, CPvVersion& /*version*/)
{
    struct stat info {};
    // A null path is treated as empty, so stat fails for it as it does for a missing file; the
    // version argument is never written.
    if (::stat(vmplat::WideToUtf8(path ? path : L"").c_str(), &info) != 0)
        return HRESULT_FROM_WIN32(vmplat::SetLastErrorFromErrno(errno));
    SetLastError(kErrorResourceTypeNotFound);
    return HRESULT_FROM_WIN32(kErrorResourceTypeNotFound);
}
