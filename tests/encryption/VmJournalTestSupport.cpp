/*
 * Builds the engines and helpers that the journal tests share. OwnerEngine keeps one engine per
 * algorithm in a static map, and each holds the owner's 2048-bit mobile key and a company common
 * key. StrangerEngine holds one engine with only a 1024-bit key under another password.
 * PrepareFor, RunOp and FinalState follow one chain of states: plain 0x01, encrypted for 0x08,
 * re-keyed to 0x0A, and decrypted back to 0x01. ContentOf recovers a file's plain bytes in any of
 * these states.
 */
#include "VmJournalTestSupport.h"

#include "EncryptionTestSupport.h"

#include "encryption/base/VmAlgorithmTable.h"
#include "encryption/keytransport/PvVpKeyTransportEntry.h"
#include "encryption/trailer/VmFcc.h"
#include "encryption/trailer/VmFileMetadata.h"
#include "encryption/trailer/VmTranslationFile.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace enctest {

namespace {

std::unique_ptr<CPvAutoVaultionEngine> MakeEngine(BYTE algorithm, const std::string& password)
{
    auto engine = std::make_unique<CPvAutoVaultionEngine>();
    // The force flag is set only around Initialize, so it does not outlive this engine's setup.
    CVmAlgorithmTable::SetForceTripleDesForTest(algorithm == kTripleDes);
    const HRESULT hr = engine->Initialize();
    CVmAlgorithmTable::SetForceTripleDesForTest(false);
    EXPECT_EQ(hr, S_OK);
    AddCachedMobileKeys(*engine, password, {k2048});
    CPvVpKeyTransportEntries entries(true);
    entries.Add(CompanyEntry(CompanyPassword(), k2048, VM_KEY_KIND_COMMON, 77).release());
    EXPECT_EQ(engine->SetKeys(entries), S_OK);
    return engine;
}

}  // namespace

CPvAutoVaultionEngine& OwnerEngine(BYTE algorithm)
{
    // Forked children use them as they are and end without cleaning up.
    static std::map<BYTE, std::unique_ptr<CPvAutoVaultionEngine>> engines;
    std::unique_ptr<CPvAutoVaultionEngine>& engine = engines[algorithm];
    // The engine is made on the first request for an algorithm, and later calls return that same
    // engine.
    if (!engine) engine = MakeEngine(algorithm, OwnerPassword());
    return *engine;
}

CPvAutoVaultionEngine& StrangerEngine()
{
    // The lambda runs once, on the first call; this engine gets no SetKeys call, only its own
    // cached mobile key.
    static const std::unique_ptr<CPvAutoVaultionEngine> engine = [] {
        auto made = std::make_unique<CPvAutoVaultionEngine>();
        EXPECT_EQ(made->Initialize(), S_OK);
        AddCachedMobileKeys(*made, StrangerPassword(), {k1024});
        return made;
    }();
    return *engine;
}

const char* Name(JournalOp op)
{
    switch (op) {
    case JournalOp::Encrypt: return "encrypt";
    case JournalOp::ReKey: return "re-key";
    default: return "decrypt";
    }
}

VaultionType PrepareFor(CPvAutoVaultionEngine& engine, JournalOp op, const std::string& path, const Bytes& original)
{
    // Removing any journal left on this path first means the operation starts without recovery.
    CVmTranslationFile::Remove(VmJournalPathFor(path));
    WriteFileBytes(path, original);
    const std::wstring wide = Wide(path);
    // Each later operation reuses the earlier steps: re-keying needs the 0x08 file, and decryption
    // needs the 0x0A file.
    if (op == JournalOp::Encrypt) return 0x01;
    EXPECT_EQ(engine.EncryptFile(wide, 0x08), S_OK);
    if (op == JournalOp::ReKey) return 0x08;
    EXPECT_EQ(engine.EncryptFile(wide, 0x0A), S_OK);
    return 0x0A;
}

HRESULT RunOp(CPvAutoVaultionEngine& engine, JournalOp op, const std::string& path)
{
    const std::wstring wide = Wide(path);
    switch (op) {
    case JournalOp::Encrypt: return engine.EncryptFile(wide, 0x08);
    case JournalOp::ReKey: return engine.EncryptFile(wide, 0x0A);
    default: return engine.DecryptFile(wide);
    }
}

VaultionType FinalState(JournalOp op)
{
    switch (op) {
    case JournalOp::Encrypt: return 0x08;
    case JournalOp::ReKey: return 0x0A;
    default: return 0x01;
    }
}

FileContent ContentOf(CPvAutoVaultionEngine& engine, const std::string& path)
{
    FileContent content;
    CVmFileMetadata record;
    {
        CVmTranslationFile file;
        EXPECT_EQ(file.Open(path, CVmTranslationFile::Access::Read), S_OK) << path;
        EXPECT_EQ(record.ReadFromFile(file, path), S_OK) << path;
    }
    content.state = record.GetVaultionState();
    content.plain = ReadFileBytes(path);
    // Without a trailer the file is plain, so the bytes read are its content.
    if (!record.HasTrailer()) return content;

    content.encrypted = true;
    CVmKey* key = nullptr;
    CVmFileAce* entry = nullptr;
    HCRYPTPROV provider = nullptr;
    HCRYPTKEY rsa = nullptr;
    EXPECT_EQ(engine.GetEngineKeyByMetadata(record, key, entry), S_OK);
    // Without a key for this metadata, the raw bytes are returned with encrypted set.
    if (key == nullptr || entry == nullptr) return content;
    EXPECT_EQ(engine.GetCspContext(provider), S_OK);
    EXPECT_EQ(key->GetCryptKey(rsa), S_OK);
    CVmFcc fcc(provider, rsa);
    EXPECT_EQ(fcc.AcquireFileKey(record, *entry), S_OK);
    // This keeps only the first data-size bytes of the file read above, dropping what follows, and
    // decrypts them in place.
    content.plain.resize(static_cast<std::size_t>(record.GetDataSize()));
    EXPECT_EQ(fcc.Translate(content.plain.data(), content.plain.size(), false), S_OK);
    // The zero fill after the plain size decrypts to zeros.
    for (std::size_t i = static_cast<std::size_t>(record.GetPlainSize()); i < content.plain.size(); ++i) {
        if (content.plain[i] != 0) {
            ADD_FAILURE() << "fill byte " << i << " is not zero";
            break;
        }
    }
    // Cutting at the plain size drops the fill, leaving exactly the original bytes.
    content.plain.resize(static_cast<std::size_t>(record.GetPlainSize()));
    return content;
}

JournalTestScope::JournalTestScope(DWORD sectorSize) : m_sectors(sectorSize)
{
    CVmTranslationJournal::SetChunkSizeForTest(kTestChunkSize);
}

JournalTestScope::~JournalTestScope()
{
    // Clearing the hooks and the observer keeps anything a failed test installed from leaking into
    // the next test.
    CVmTranslationJournal::SetChunkSizeForTest(0);
    CVmTranslationJournal::SetStepHookForTest(nullptr);
    CVmTranslationFile::SetObserverForTest(nullptr);
}

std::string ConfigName(const JournalConfig& config)
{
    // For example, {kAes, 512} gives "Aes_S512"; any algorithm other than kAes is named TripleDes.
    return std::string(config.algorithm == kAes ? "Aes" : "TripleDes") + "_S" + std::to_string(config.sectorSize);
}

}  // namespace enctest
