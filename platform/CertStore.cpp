#include "platform/CertStore.h"

#include "platform/OpenRegularFile.h"
#include "platform/ReplacementFile.h"
#include "platform/WinError.h"
#include "platform/XdgFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace vmplat {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsThumbprint(const std::string& text)
{
    return text.size() == 40 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// A certificate or key is a regular file at its own name: anything else
// there (a link, a FIFO, a folder) is no entry of the store.
DWORD ReadFile(const std::string& path, std::vector<BYTE>& bytes)
{
    UniqueFd file;
    if (OpenRegularFile(path, O_RDONLY, 0, file) != ERROR_SUCCESS) return ERROR_NOT_FOUND;
    bytes.clear();
    return ReadAllFromFd(file.Get(), bytes) == 0 ? ERROR_SUCCESS : ERROR_READ_FAULT;
}

DWORD WriteFile(const std::string& path, const std::vector<BYTE>& bytes)
{
    ReplacementFile file(path);
    if (const DWORD error = file.Create(kFileMode)) return error;
    if (const DWORD error = file.Write(bytes.data(), bytes.size())) return error;
    return file.Commit();
}

}  // namespace

DWORD CertStore::Open(bool currentUser, const std::string& name, bool write)
{
    if (name != "MY" && name != "CA" && name != "ROOT") return ERROR_INVALID_PARAMETER;
    m_write = write;
    if (const char* dir = std::getenv("VM_REGISTRY_DIR"); dir != nullptr && *dir != '\0') {
        m_folder = std::string(dir) + "/certs/" + name;
        return ERROR_SUCCESS;
    }
    if (!currentUser) {
        if (write && geteuid() != 0) return ERROR_ACCESS_DENIED;
        m_folder = "/etc/Quillmere/certs/" + name;
        return ERROR_SUCCESS;
    }
    const std::string config = GetXdgConfigHome();
    if (config.empty()) return ERROR_PATH_NOT_FOUND;
    m_folder = config + "/Quillmere/certs/" + name;
    return ERROR_SUCCESS;
}

std::string CertStore::PathOf(const std::string& thumbprint, const char* suffix) const
{
    return m_folder + "/" + Lower(thumbprint) + suffix;
}

DWORD CertStore::MakeFolder() const
{
    std::error_code failure;
    const std::filesystem::path folder(m_folder);
    std::filesystem::create_directories(folder, failure);
    if (failure) return Win32ErrorFromErrno(failure.value());
    // Keys live here: the store and its parent "certs" are the owner's alone.
    if (chmod(folder.c_str(), kFolderMode) != 0 || chmod(folder.parent_path().c_str(), kFolderMode) != 0) {
        return Win32ErrorFromErrno(errno);
    }
    return ERROR_SUCCESS;
}

std::vector<CertStoreEntry> CertStore::List() const
{
    std::vector<CertStoreEntry> entries;
    std::error_code failure;
    for (const auto& file : std::filesystem::directory_iterator(m_folder, failure)) {
        const std::filesystem::path& path = file.path();
        if (path.extension() != ".cer" || !IsThumbprint(path.stem().string())) continue;
        CertStoreEntry entry;
        entry.thumbprint = path.stem().string();
        if (ReadFile(path.string(), entry.certificate) == ERROR_SUCCESS) entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const CertStoreEntry& a, const CertStoreEntry& b) { return a.thumbprint < b.thumbprint; });
    return entries;
}

DWORD CertStore::Find(const std::string& thumbprint, bool withKey, CertStoreEntry& entry) const
{
    entry = CertStoreEntry();
    if (!IsThumbprint(thumbprint)) return ERROR_NOT_FOUND;
    entry.thumbprint = Lower(thumbprint);
    if (const DWORD error = ReadFile(PathOf(thumbprint, ".cer"), entry.certificate)) return error;
    if (withKey) ReadFile(PathOf(thumbprint, ".key"), entry.privateKey);
    return ERROR_SUCCESS;
}

DWORD CertStore::Add(const CertStoreEntry& entry)
{
    if (!m_write) return ERROR_ACCESS_DENIED;
    if (!IsThumbprint(entry.thumbprint) || entry.certificate.empty()) return ERROR_INVALID_PARAMETER;
    if (const DWORD error = MakeFolder()) return error;
    if (access(PathOf(entry.thumbprint, ".cer").c_str(), F_OK) == 0) return ERROR_FILE_EXISTS;
    // The key first: a certificate in the store is complete once it is seen.
    if (!entry.privateKey.empty()) {
        if (const DWORD error = WriteFile(PathOf(entry.thumbprint, ".key"), entry.privateKey)) return error;
    }
    return WriteFile(PathOf(entry.thumbprint, ".cer"), entry.certificate);
}

DWORD CertStore::Delete(const std::string& thumbprint)
{
    if (!m_write) return ERROR_ACCESS_DENIED;
    if (!IsThumbprint(thumbprint)) return ERROR_NOT_FOUND;
    if (unlink(PathOf(thumbprint, ".cer").c_str()) != 0) return Win32ErrorFromErrno(errno);
    unlink(PathOf(thumbprint, ".key").c_str());
    return ERROR_SUCCESS;
}

}  // namespace vmplat
