#include "platform/ProgramFile.h"

#include <link.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace vmplat {
namespace {

// The first object the loader reports is the main program, however the
// process was started; its program headers lie inside its first mapping.
int TakeFirstObject(dl_phdr_info* info, size_t, void* data)
{
    *static_cast<std::uintptr_t*>(data) = reinterpret_cast<std::uintptr_t>(info->dlpi_phdr);
    return 1;
}

std::uintptr_t MainProgramAddress()
{
    std::uintptr_t address = 0;
    dl_iterate_phdr(&TakeFirstObject, &address);
    return address;
}

std::string ReadLink(const std::string& link)
{
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(link, error);
    return error ? std::string() : target.string();
}

// The file mapped at the address: the path that ends the line of its range
// in /proc/self/maps, as the kernel writes it there and in /proc/self/exe.
std::string FileMappedAt(std::uintptr_t address)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &start, &end) != 2) continue;
        if (address < start || address >= end) continue;
        const std::size_t path = line.find('/');
        return path == std::string::npos ? std::string() : line.substr(path);
    }
    return std::string();
}

std::string FindProgramFile()
{
    const std::uintptr_t address = MainProgramAddress();
    std::string file = address != 0 ? FileMappedAt(address) : std::string();
    if (file.empty()) file = ReadLink("/proc/self/exe");
    return file;
}

}  // namespace

const std::string& GetProgramFile()
{
    static const std::string file = FindProgramFile();
    return file;
}

std::string GetProgramFolder()
{
    const std::string& file = GetProgramFile();
    const std::size_t slash = file.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : file.substr(0, slash);
}

}  // namespace vmplat
