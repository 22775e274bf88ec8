// covers the key repository's reader (PvVpmRepository and the key sets,
// titles and key blocks inside it): what it reads it writes, what it wrote
// reads, and writing that gives the same bytes again.
#include "tests/fuzz/FuzzTargets.h"

#include "encryption/repository/PvVpmRepository.h"

#include <vector>

namespace {

bool Written(const CPvVpmRepository& repository, std::vector<BYTE>& bytes)
{
    DWORD length = 0;
    if (FAILED(repository.WriteToBytes(nullptr, &length))) return false;
    bytes.resize(length);
    return SUCCEEDED(repository.WriteToBytes(bytes.data(), &length)) && length == bytes.size();
}

}  // namespace

std::string VmFuzzKeyRepository(const std::uint8_t* data, std::size_t size)
{
    if (size > 1u << 20) return {};
    CPvVpmRepository repository;
    if (FAILED(repository.ReadFromBytes(data, static_cast<DWORD>(size)))) return {};
    std::vector<BYTE> written;
    if (!Written(repository, written)) return "a repository read cannot be written";
    CPvVpmRepository again;
    if (FAILED(again.ReadFromBytes(written.data(), static_cast<DWORD>(written.size()))))
        return "a repository written does not read back";
    std::vector<BYTE> rewritten;
    if (!Written(again, rewritten)) return "a repository read back cannot be written";
    if (rewritten != written) return "a repository read back is written differently";
    return {};
}
