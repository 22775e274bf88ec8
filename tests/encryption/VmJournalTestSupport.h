// What the journal tests share: engines logged in once per test program for
// each algorithm (the owner's 2048-bit mobile key, a company common key
// ready for re-keying), the three operations under test, the plain content of
// a file whatever its state, and a small chunk size so that files of a few
// chunks stay small.
#pragma once

#include "FileTranslationTestSupport.h"

#include "encryption/engine/PvAutoVaultionEngine.h"
#include "encryption/translation/VmTranslationJournal.h"

#include <ostream>
#include <string>

namespace enctest {

constexpr DWORD kTestChunkSize = 64 * 1024;
// Four whole chunks and a part of one, so the last chunk is zero-filled.
constexpr std::size_t kTestFileSize = 4 * kTestChunkSize + 1000;

constexpr BYTE kAes = 1;
constexpr BYTE kTripleDes = 3;

// The owner's engine for that algorithm (kAes or kTripleDes), made once.
CPvAutoVaultionEngine& OwnerEngine(BYTE algorithm);
// An engine logged in with another password.
CPvAutoVaultionEngine& StrangerEngine();

// The three in-place operations, each on a file prepared for it: encryption
// of a plain file for 0x08, re-keying of that file for 0x0A (its trailer
// grows on 512-byte sectors), decryption of the re-keyed file.
enum class JournalOp { Encrypt, ReKey, Decrypt };
const char* Name(JournalOp op);
// Writes the original and brings it into the state the operation starts
// from; the state the file has then.
VaultionType PrepareFor(CPvAutoVaultionEngine& engine, JournalOp op, const std::string& path, const Bytes& original);
HRESULT RunOp(CPvAutoVaultionEngine& engine, JournalOp op, const std::string& path);
// The state a finished operation leaves.
VaultionType FinalState(JournalOp op);

struct FileContent {
    bool encrypted = false;
    VaultionType state = 0;
    // The plain bytes: the file itself, or its data area decrypted with the
    // engine's key and cut at the plain size.
    Bytes plain;
};
FileContent ContentOf(CPvAutoVaultionEngine& engine, const std::string& path);

// Sets the test chunk size and the sector size while it lives.
class JournalTestScope {
public:
    explicit JournalTestScope(DWORD sectorSize);
    ~JournalTestScope();
    JournalTestScope(const JournalTestScope&) = delete;
    JournalTestScope& operator=(const JournalTestScope&) = delete;

private:
    SectorSizeScope m_sectors;
};

struct JournalConfig {
    BYTE algorithm;
    DWORD sectorSize;
};
std::string ConfigName(const JournalConfig& config);
// Test names show the configuration rather than its raw bytes.
inline void PrintTo(const JournalConfig& config, std::ostream* os) { *os << ConfigName(config); }

}  // namespace enctest
