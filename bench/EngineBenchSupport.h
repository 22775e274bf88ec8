// What the engine benchmarks share: random data, a logged-in engine, a file
// key of its own and the plain file they work on in the bench folder.
#pragma once

#include "BenchFolder.h"

#include "encryption/base/KeyBlobs.h"
#include "encryption/engine/PvAutoVaultionEngine.h"
#include "encryption/trailer/VmFcc.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vmbench {

constexpr std::size_t kFileSize = 256u << 20;
constexpr std::size_t kChunk = CPvAutoVaultionEngine::kChunkSize;

inline std::vector<BYTE> RandomBytes(std::size_t size)
{
    std::vector<BYTE> bytes(size);
    RAND_bytes(bytes.data(), static_cast<int>(size));
    return bytes;
}

// A logged-in engine, made once per program: the 2048-bit mobile key is the
// default.
inline CPvAutoVaultionEngine& Engine()
{
    static CPvAutoVaultionEngine* engine = [] {
        auto* made = new CPvAutoVaultionEngine;
        if (FAILED(made->Initialize()) || FAILED(made->CreateEngineKeys(VM_KEY_KIND_MOBILE, {2048}, "engine bench")) ||
            FAILED(made->SetDefaultKeyLength(2048)))
            std::abort();
        return made;
    }();
    return *engine;
}

// A random AES-256 file key in a container on the engine's context.
struct FileKey {
    FileKey() : fcc(Provider(), nullptr)
    {
        CPlainTextKeyBlob blob(CALG_AES_256);
        const std::vector<BYTE> key = RandomBytes(32);
        blob.SetKey(32, key.data());
        ok = SUCCEEDED(fcc.ImportFileKey(blob));
    }
    static HCRYPTPROV Provider()
    {
        HCRYPTPROV provider = nullptr;
        Engine().GetCspContext(provider);
        return provider;
    }
    CVmFcc fcc;
    bool ok = false;
};

inline bool WritePlainFile(const std::string& path, const std::vector<BYTE>& data)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < data.size(); done += kChunk)
        ok = ::pwrite(fd, data.data() + done, kChunk, static_cast<off_t>(done)) == static_cast<ssize_t>(kChunk);
    ::close(fd);
    return ok;
}

// The data pass alone over the file: each chunk read, run through `cipher`
// (a bool(BYTE*, std::size_t)) and written back, without journal, trailer or
// flush. False when the file does not open or a chunk fails.
template <typename Cipher>
bool ChunkedFilePass(const std::string& path, std::vector<BYTE>& buffer, Cipher&& cipher)
{
    buffer.resize(kChunk);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t offset = 0; ok && offset < kFileSize; offset += kChunk)
        ok = ::pread(fd, buffer.data(), kChunk, static_cast<off_t>(offset)) == static_cast<ssize_t>(kChunk) &&
             cipher(buffer.data(), kChunk) &&
             ::pwrite(fd, buffer.data(), kChunk, static_cast<off_t>(offset)) == static_cast<ssize_t>(kChunk);
    ::close(fd);
    return ok;
}

}  // namespace vmbench
