/*
 * Helpers for the encrypted-file tests: a scope object that sets the platform's sector size
 * override and sets it back to 0 when destroyed, whole-file reads and writes through binary
 * streams, seeded pseudo-random byte patterns, a fork-and-wait check that a child died by SIGKILL,
 * and builders for key transport entries and engine keys from password-derived key blobs.
 * AddCachedMobileKeys builds each key from a CompanyEntry of type VM_KEY_KIND_MOBILE, gives it the
 * identifier MobileKeyId computes, and hands ownership to the engine. Failures are reported
 * through gtest expectations and assertions, not return codes.
 */
#include "FileTranslationTestSupport.h"

#include "EncryptionTestSupport.h"
#include "platform/Volume.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <random>

#include <openssl/evp.h>

namespace enctest {

SectorSizeScope::SectorSizeScope(DWORD bytes) { EXPECT_TRUE(vmplat::SetSectorSizeOverride(bytes)); }

// The override is set to 0 unconditionally, so when scopes nest, destroying the inner one also
// ends the outer one's size.
SectorSizeScope::~SectorSizeScope() { vmplat::SetSectorSizeOverride(0); }

Bytes ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    // A file that cannot be opened fails the expectation and yields an empty vector, because the
    // iterator range over a failed stream is empty.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes)
{
    // trunc replaces any existing content rather than appending to it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << path;
}

Bytes PatternBytes(std::size_t size, unsigned seed)
{
    // mt19937 is fully specified by the standard, so a given seed gives the same bytes on every
    // platform; each byte keeps only the low 8 bits of one 32-bit draw.
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (BYTE& b : bytes) b = static_cast<BYTE>(generator());
    return bytes;
}

testing::AssertionResult RunUntilKilled(const std::function<void()>& inChild)
{
    const pid_t child = ::fork();
    if (child < 0) return testing::AssertionFailure() << "fork failed";
    // If inChild returns instead of being killed, _exit(3) ends the child without running atexit
    // handlers inherited from the test process, and the parent then reports an exit rather than a
    // kill.
    if (child == 0) {
        inChild();
        ::_exit(3);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return testing::AssertionFailure() << "the child was not waited for";
    // A normal exit, including the _exit(3) above, or death by any signal other than SIGKILL is a
    // failure; the raw wait status is printed.
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
        return testing::AssertionFailure() << "the child ended with status " << status << ", not killed";
    return testing::AssertionSuccess();
}

CVmKeyId MobileKeyId(const std::string& cp1252Password, std::size_t sizeIndex)
{
    const auto& seed = SeedOf(cp1252Password);
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int hashLength = 0;
    EVP_Digest(seed.data(), seed.size(), hash, &hashLength, EVP_sha1(), nullptr);
    // kLoginSizes.at throws std::out_of_range for an index past its end.
    return CVmKeyId(VM_KEY_KIND_COMMON, kLoginSizes.at(sizeIndex), hash);
}

void AddCachedMobileKeys(CPvVpBaseAutoVaultionKeyEngine& engine, const std::string& cp1252Password,
                         const std::vector<std::size_t>& sizeIndexes)
{
    // Only the first key added becomes the default; an empty index list adds no keys and sets no
    // default.
    bool first = true;
    for (const std::size_t index : sizeIndexes) {
        const auto entry = CompanyEntry(cp1252Password, index, VM_KEY_KIND_MOBILE, 0);
        std::unique_ptr<CVmKey> key;
        // ASSERT_ returns from this void helper on failure, so the remaining indexes are skipped.
        ASSERT_EQ(engine.NewKey(key), S_OK);
        ASSERT_EQ(key->Initialize(*entry, VM_KEY_KIND_MOBILE), S_OK);
        key->SetKeyId(MobileKeyId(cp1252Password, index));
        // The raw pointer is taken before the move, since key is null once moved into the engine.
        CVmKey* added = key.get();
        ASSERT_EQ(engine.AddEngineKey(std::move(key)), S_OK);
        if (first) engine.SetDefaultEngineKey(added);
        first = false;
    }
}

std::unique_ptr<CPvVpKeyTransportEntry> CompanyEntry(const std::string& cp1252Password, std::size_t sizeIndex,
                                                     DWORD type, DWORD id)
{
    return CompanyEntry(PrivateKeyBlob(cp1252Password, sizeIndex), type, id);
}

std::unique_ptr<CPvVpKeyTransportEntry> CompanyEntry(const Bytes& blob, DWORD type, DWORD id)
{
    auto entry = std::make_unique<CPvVpKeyTransportEntry>();
    entry->SetId(id);
    entry->SetType(type);
    entry->SetStatus(0);
    CVmByteBuffer& value = entry->GetKeyValue();
    // Allocate reserves the space and SetSize then marks all of it as filled; an empty blob gives
    // a zero-sized value.
    EXPECT_EQ(value.Allocate(static_cast<DWORD>(blob.size())), S_OK);
    std::copy(blob.begin(), blob.end(), value.GetData());
    value.SetSize(static_cast<DWORD>(blob.size()));
    return entry;
}

}  // namespace enctest
