// covers the entry and exit lines ("== ... =="): the scope that writes them,
// and the lines the key engine, the key object, the file engine and the
// agent's detection write, whole and in their order
#include "EncryptionTestSupport.h"
#include "FileTranslationTestSupport.h"
#include "KeyBlockTestSupport.h"
#include "VmJournalTestSupport.h"

#include "encryption/agent/VmVaultionproServiceConnection.h"
#include "encryption/base/VmHResult.h"
#include "encryption/base/VmLogScope.h"
#include "encryption/engine/PvAutoVaultionEngine.h"
#include "encryption/engine/PvMobileAutoVaultionEngine.h"
#include "encryption/engine/PvProxyVaultionEngine.h"
#include "platform/TextConv.h"
#include "tests/support/TestRegistryFolder.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace enctest;

// The entry and exit lines the steps log, in their order. Nothing is
// checked while the log is captured: a failure's message would go with it.
std::vector<std::string> TraceLinesOf(const std::function<void()>& steps)
{
    // Each call gets its own vector, so lines from earlier steps or tests never mix in.
    std::vector<std::string> lines;
    // Capture lasts from here until TakeMessages, so everything the steps log is collected in the
    // order it was written.
    TestLog log;
    steps();
    for (const std::string& text : log.TakeMessages()) {
        // Only entry and exit lines begin with "== "; other logged text, such as an indented
        // detail line, is dropped.
        if (text.starts_with("== ")) lines.push_back(text);
    }
    return lines;
}

// An operation with two ways out, written as the engines' are.
HRESULT TwoWaysOut(bool early)
{
    // The start value never reaches the exit line: each way out sets `hr` first, and the scope
    // writes the value `hr` holds when it ends.
    HRESULT hr = VM_E_FAIL;
    // The extra arguments follow the name on the entry line, giving "== CTest::TwoWaysOut() -
    // early=1 ==".
    CVmLogScope scope(hr, "CTest::TwoWaysOut()", " - early=", early ? 1 : 0);
    hr = E_ACCESSDENIED;
    // The early way out leaves with E_ACCESSDENIED, which the exit line writes as ": 0x80070005".
    if (early) return hr;
    // The late way out overwrites `hr`, so its exit line gives ": 0x0".
    hr = S_OK;
    return hr;
}

// Throws after its scope is built, so the scope ends by unwinding and not by a return.
HRESULT Throws()
{
    HRESULT hr = S_OK;
    CVmLogScope scope(hr, "CTest::Throws()");
    throw std::runtime_error("left");
}

TEST(LogScope, TheExitLineGivesTheCodeReturnedOnEachWayOut)
{
    HRESULT early = S_OK;
    HRESULT late = E_FAIL;
    // Both calls run in one capture, so the four lines must come in call order: entry and exit of
    // the early call, then of the late one.
    EXPECT_EQ(TraceLinesOf([&] {
                  early = TwoWaysOut(true);
                  late = TwoWaysOut(false);
              }),
              (std::vector<std::string>{
                  "== CTest::TwoWaysOut() - early=1 ==",
                  "== CTest::TwoWaysOut() : 0x80070005 ==",
                  "== CTest::TwoWaysOut() - early=0 ==",
                  "== CTest::TwoWaysOut() : 0x0 ==",
              }));
    // The returned codes are the ones the exit lines gave, so the scope reports what the caller
    // receives.
    EXPECT_EQ(early, E_ACCESSDENIED);
    EXPECT_EQ(late, S_OK);
}

TEST(LogScope, AnExceptionThatLeavesWritesNoExitLine)
{
    bool thrown = false;
    // The exception is caught inside the steps, so TraceLinesOf returns normally and only the
    // entry line was written.
    EXPECT_EQ(TraceLinesOf([&] {
                  try {
                      Throws();
                  } catch (const std::runtime_error&) {
                      thrown = true;
                  }
              }),
              std::vector<std::string>{"== CTest::Throws() =="});
    EXPECT_TRUE(thrown);
}

TEST(LogScope, AnExitThatSaysMoreIsTheOnlyExitLine)
{
    // `hr` is const here, so the scope can only report VM_E_INVALID_ARG; Exit writes the exit line
    // with its own text, and the scope's end adds no second one.
    EXPECT_EQ(TraceLinesOf([] {
                  const HRESULT hr = VM_E_INVALID_ARG;
                  CVmLogScope scope(hr, "CTest::Exit()");
                  // VmHex gives the hex digits without a prefix, so the text ": 0x" is passed in
                  // front of them.
                  scope.Exit(" : 0x", VmHex(hr), " (wrong password)");
              }),
              (std::vector<std::string>{"== CTest::Exit() ==", "== CTest::Exit() : 0x8023010b (wrong password) =="}));
    // A scope given only a name has no code to report, so its exit line repeats the entry line
    // exactly.
    EXPECT_EQ(TraceLinesOf([] { const CVmLogScope scope("CTest::NoCode()"); }),
              (std::vector<std::string>{"== CTest::NoCode() ==", "== CTest::NoCode() =="}));
}

TEST(TraceLines, OfTheKeyEngineAndTheKeyObject)
{
    // Engine state carries over between the captures below: keys made by the early calls are still
    // held by the later ones.
    CPvVpBaseAutoVaultionKeyEngine engine;
    HRESULT hr = E_FAIL;
    // Initialize nests InitializeFekContainer's pair of lines inside its own.
    EXPECT_EQ(TraceLinesOf([&] { hr = engine.Initialize(); }),
              (std::vector<std::string>{
                  "== CPvVpBaseAutoVaultionKeyEngine::Initialize() ==",
                  "== CPvVpBaseAutoVaultionKeyEngine::InitializeFekContainer() ==",
                  "== CPvVpBaseAutoVaultionKeyEngine::InitializeFekContainer() : 0x0 ==",
                  "== CPvVpBaseAutoVaultionKeyEngine::Initialize() : 0x0 ==",
              }));
    // The later calls need an initialized engine, so the test stops here if Initialize fails.
    ASSERT_EQ(hr, S_OK);

    // Some of the key engine's lines end without " ==".
    EXPECT_EQ(TraceLinesOf([&] { hr = engine.CreateRandomEngineKey(VM_KEY_KIND_MOBILE, 1024, nullptr); }),
              (std::vector<std::string>{
                  "== CPvVpBaseAutoVaultionKeyEngine::CreateRandomEngineKey() - key type=4, key length=1024",
                  "== CVmKey::InitializeRandom() - key type=4, key length=1024 ==",
                  "== CVmKey::InitializeRandom() : 0x0 ==",
                  "== CPvVpBaseAutoVaultionKeyEngine::CreateRandomEngineKey() : 0x0",
              }));
    EXPECT_EQ(hr, S_OK);

    // The cast to const BYTE* selects the password-hash overload; a null hash fails with
    // VM_E_INVALID_ARG, which both exit lines write as 0x8023010b after " - password hash".
    EXPECT_EQ(
        TraceLinesOf(
            [&] { hr = engine.CreateEngineKey(VM_KEY_KIND_MOBILE, 1024, static_cast<const BYTE*>(nullptr), nullptr); }),
        (std::vector<std::string>{
            "== CPvVpBaseAutoVaultionKeyEngine::CreateEngineKey() - password hash, key type=4, key length=1024 ==",
            "== CVmKey::Initialize() - password hash, key type=4, key length=1024 ==",
            "== CVmKey::Initialize() - password hash : 0x8023010b ==",
            "== CPvVpBaseAutoVaultionKeyEngine::CreateEngineKey() - password hash : 0x8023010b",
        }));
    EXPECT_EQ(hr, VM_E_INVALID_ARG);

    // The CVmKey line adds "forced type=1" after the entry's own log text, and the exit lines
    // shorten the entry to " - VP key".
    const auto entry = CompanyEntry(CompanyPassword(), k1024, VM_KEY_KIND_COMMON, 7);
    EXPECT_EQ(TraceLinesOf([&] { hr = engine.CreateEngineKey(*entry, nullptr); }),
              (std::vector<std::string>{
                  "== CPvVpBaseAutoVaultionKeyEngine::CreateEngineKey() - VP key=" + entry->GetLogText() + " ==",
                  "== CVmKey::Initialize() - VP key=" + entry->GetLogText() + ", forced type=1 ==",
                  "== CVmKey::Initialize() - VP key : 0x0 ==",
                  "== CPvVpBaseAutoVaultionKeyEngine::CreateEngineKey() - VP key : 0x0",
              }));
    EXPECT_EQ(hr, S_OK);

    // A length no key pair has fails at once.
    EXPECT_EQ(TraceLinesOf([&] {
                  // The results are discarded: only the lines and their order are checked.
                  std::unique_ptr<CVmKey> temporary;
                  std::vector<HRESULT> results;
                  // Length 0 fails inside CVmKey::Initialize with 0x80004005, and CreateEngineKey
                  // passes that code on.
                  engine.CreateEngineKey(VM_KEY_KIND_MOBILE, 0, "pw", nullptr);
                  // CreateTemporaryKey's exit line drops the " - password" that CreateEngineKey's
                  // keeps.
                  engine.CreateTemporaryKey(VM_KEY_KIND_MOBILE, 0, "pw", temporary);
                  // An empty list of lengths shows as "key lengths=" and fails with 0x8023010b
                  // instead; unlike the single-key calls, this exit line ends with " ==".
                  engine.CreateEngineKeys(VM_KEY_KIND_MOBILE, {}, "pw", &results);
              }),
              (std::vector<std::string>{
                  "== CPvVpBaseAutoVaultionKeyEngine::CreateEngineKey() - password, key type=4, key length=0",
                  "== CVmKey::Initialize() - password, key type=4, key length=0 ==",
                  "== CVmKey::Initialize() - password : 0x80004005 ==",
                  "== CPvVpBaseAutoVaultionKeyEngine::CreateEngineKey() - password : 0x80004005",
                  "== CPvVpBaseAutoVaultionKeyEngine::CreateTemporaryKey() - password, key type=4, key length=0",
                  "== CVmKey::Initialize() - password, key type=4, key length=0 ==",
                  "== CVmKey::Initialize() - password : 0x80004005 ==",
                  "== CPvVpBaseAutoVaultionKeyEngine::CreateTemporaryKey() : 0x80004005",
                  "== CPvVpBaseAutoVaultionKeyEngine::CreateEngineKeys() - password, key type=4, key lengths= ==",
                  "== CVmKey::Initialize() - password, key type=4, key lengths= ==",
                  "== CVmKey::Initialize() - password : 0x8023010b ==",
                  "== CPvVpBaseAutoVaultionKeyEngine::CreateEngineKeys() - password : 0x8023010b ==",
              }));

    EXPECT_EQ(TraceLinesOf([&] {
                  CVmKey* found = nullptr;
                  // No key of length 2048 has been created, so GetEngineKey fails with 0x8023010a.
                  engine.GetEngineKey(2048, found);
                  // An empty set of entries logs "entry count=0" and succeeds.
                  engine.SetKeys(CPvVpKeyTransportEntries(true));
                  // Uninitialize reports no code, so its entry and exit lines are identical.
                  engine.Uninitialize();
              }),
              (std::vector<std::string>{
                  "== CPvVpBaseAutoVaultionKeyEngine::GetEngineKey() - key length=2048 ==",
                  "== CPvVpBaseAutoVaultionKeyEngine::GetEngineKey() : 0x8023010a ==",
                  "== CPvVpBaseAutoVaultionKeyEngine::SetKeys() - entry count=0 ==",
                  "== CPvVpBaseAutoVaultionKeyEngine::SetKeys() : 0x0 ==",
                  "== CPvVpBaseAutoVaultionKeyEngine::Uninitialize() ==",
                  "== CPvVpBaseAutoVaultionKeyEngine::Uninitialize() ==",
              }));
}

TEST(TraceLines, OfTheFileEngine)
{
    // Held for the whole test, so the engine calls below run inside it.
    JournalTestScope scope(512);
    CPvAutoVaultionEngine& engine = OwnerEngine(kAes);
    const vmtest::TestScratchFolder folder("trace-lines");
    const std::string path = folder / "notes.txt";
    const std::string missing = folder / "missing.txt";
    // 3000 bytes of pattern give the engine real content to encrypt and decrypt.
    WriteFileBytes(path, PatternBytes(3000, 4));
    std::vector<HRESULT> results;
    EXPECT_EQ(TraceLinesOf([&] {
                  // The two state queries share these outs.
                  VaultionType state = 0;
                  VaultionType access = 0;
                  // VAULTION_TYPE_MOBILE shows as type 8, and EncryptFile runs through
                  // TranslateFile with that type.
                  results.push_back(engine.EncryptFile(Wide(path), VAULTION_TYPE_MOBILE));
                  results.push_back(engine.GetFileVaultionState(Wide(path), state, access));
                  // DecryptFile also runs through TranslateFile, with vaultion type=1.
                  results.push_back(engine.DecryptFile(Wide(path)));
                  // A file that does not exist fails with VM_E_STATE_OPEN (0x8023011f), and that
                  // exit line drops the file and state that a success writes.
                  results.push_back(engine.GetFileVaultionState(Wide(missing), state, access));
              }),
              (std::vector<std::string>{
                  "== CPvAutoVaultionEngine::EncryptFile() - file='" + path + "', vaultion type=8 ==",
                  "== CPvAutoVaultionEngine::TranslateFile() - file='" + path + "', vaultion type=8 ==",
                  "== CPvAutoVaultionEngine::TranslateFile() : 0x0 ==",
                  "== CPvAutoVaultionEngine::EncryptFile() : 0x0 ==",
                  "== CPvAutoVaultionEngine::GetFileVaultionState() - file='" + path + "' ==",
                  "== CPvAutoVaultionEngine::GetFileVaultionState() - file='" + path + "', vaultion state=8 : 0x0 ==",
                  "== CPvAutoVaultionEngine::DecryptFile() - file='" + path + "' ==",
                  "== CPvAutoVaultionEngine::TranslateFile() - file='" + path + "', vaultion type=1 ==",
                  "== CPvAutoVaultionEngine::TranslateFile() : 0x0 ==",
                  "== CPvAutoVaultionEngine::DecryptFile() : 0x0 ==",
                  "== CPvAutoVaultionEngine::GetFileVaultionState() - file='" + missing + "' ==",
                  "== CPvAutoVaultionEngine::GetFileVaultionState() : 0x8023011f ==",
              }));
    // One result per call, in call order, matching the exit lines above.
    EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, S_OK, S_OK, VM_E_STATE_OPEN}));

    EXPECT_EQ(TraceLinesOf([&] {
                  // The fresh engine is built inside the capture, so its own Initialize and
                  // Uninitialize lines are all that is logged.
                  CPvAutoVaultionEngine fresh;
                  fresh.Initialize();
                  // Uninitialize writes its pair of lines around the key engine's pair, none of
                  // them with a code.
                  fresh.Uninitialize();
              }),
              (std::vector<std::string>{
                  "== CPvAutoVaultionEngine::Initialize() ==",
                  "== CPvVpBaseAutoVaultionKeyEngine::Initialize() ==",
                  "== CPvVpBaseAutoVaultionKeyEngine::InitializeFekContainer() ==",
                  "== CPvVpBaseAutoVaultionKeyEngine::InitializeFekContainer() : 0x0 ==",
                  "== CPvVpBaseAutoVaultionKeyEngine::Initialize() : 0x0 ==",
                  "== CPvAutoVaultionEngine::Initialize() : 0x0 ==",
                  "== CPvAutoVaultionEngine::Uninitialize() ==",
                  "== CPvVpBaseAutoVaultionKeyEngine::Uninitialize() ==",
                  "== CPvVpBaseAutoVaultionKeyEngine::Uninitialize() ==",
                  "== CPvAutoVaultionEngine::Uninitialize() ==",
              }));
}

TEST(TraceLines, OfTheMobileEnginesKeyBlocks)
{
    CPvMobileAutoVaultionEngine owner;
    CPvMobileAutoVaultionEngine stranger;
    // Both engines must be initialized before keys can be cached in them.
    ASSERT_EQ(owner.Initialize(), S_OK);
    ASSERT_EQ(stranger.Initialize(), S_OK);
    // Owner and stranger each cache one 1024 key under a different password, so only the owner's
    // key opens the block.
    AddCachedMobileKeys(owner, OwnerPassword(), {k1024});
    AddCachedMobileKeys(stranger, StrangerPassword(), {k1024});
    CPvVpmKeyBlock block;
    // The block is built from the owner's first engine key.
    BuildKeyBlock({owner.GetEngineKeys().front()}, block);
    std::vector<HRESULT> results;
    EXPECT_EQ(TraceLinesOf([&] {
                  CPvVpKeyTransportEntries entries;
                  DWORD length = 0;
                  // The "- engine key" scope wraps an inner DecryptKeyBlock scope that does the
                  // decryption.
                  results.push_back(owner.DecryptKeyBlock(block, entries, length));
                  // The stranger's key fails: the inner exit line adds " (wrong password)" to the
                  // code, and the outer one gives the code alone.
                  results.push_back(stranger.DecryptKeyBlock(block, entries, length));
                  // Given the owner's password, the stranger makes a temporary key of length 1024
                  // through CreateTemporaryKey and then decrypts through the inner scope.
                  results.push_back(stranger.DecryptKeyBlock(OwnerPassword(), block, entries, length));
              }),
              (std::vector<std::string>{
                  "== CPvMobileAutoVaultionEngine::DecryptKeyBlock() - engine key ==",
                  "== CPvMobileAutoVaultionEngine::DecryptKeyBlock() ==",
                  "== CPvMobileAutoVaultionEngine::DecryptKeyBlock() : 0x0 ==",
                  "== CPvMobileAutoVaultionEngine::DecryptKeyBlock() - engine key : 0x0 ==",
                  "== CPvMobileAutoVaultionEngine::DecryptKeyBlock() - engine key ==",
                  "== CPvMobileAutoVaultionEngine::DecryptKeyBlock() ==",
                  "== CPvMobileAutoVaultionEngine::DecryptKeyBlock() : 0x8023010b (wrong password) ==",
                  "== CPvMobileAutoVaultionEngine::DecryptKeyBlock() - engine key : 0x8023010b ==",
                  "== CPvMobileAutoVaultionEngine::DecryptKeyBlock() - password ==",
                  "== CPvVpBaseAutoVaultionKeyEngine::CreateTemporaryKey() - password, key type=4, key length=1024",
                  "== CVmKey::Initialize() - password, key type=4, key length=1024 ==",
                  "== CVmKey::Initialize() - password : 0x0 ==",
                  "== CPvVpBaseAutoVaultionKeyEngine::CreateTemporaryKey() : 0x0",
                  "== CPvMobileAutoVaultionEngine::DecryptKeyBlock() ==",
                  "== CPvMobileAutoVaultionEngine::DecryptKeyBlock() : 0x0 ==",
                  "== CPvMobileAutoVaultionEngine::DecryptKeyBlock() - password : 0x0 ==",
              }));
    // The stranger's failure with its own key comes back as VM_E_INVALID_ARG, the code its exit
    // lines wrote as 0x8023010b.
    EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, VM_E_INVALID_ARG, S_OK}));
    owner.Uninitialize();
    stranger.Uninitialize();
}

TEST(TraceLines, OfTheAgentsDetectionAndTheProxyEnginesEnd)
{
    // No agent key is installed in this registry folder, so detection fails.
    const vmtest::TestRegistryFolder registry("trace-registry");
    bool detected = true;
    EXPECT_EQ(TraceLinesOf([&] {
                  // Detection's exit line says "not detected" instead of giving a code.
                  detected = CVmVaultionproServiceConnection::DetectVaultionproService();
                  // The proxy engine is never initialized; its Uninitialize still writes the same
                  // line on entry and exit.
                  CPvProxyVaultionEngine engine;
                  engine.Uninitialize();
              }),
              (std::vector<std::string>{
                  "== CVmVaultionproServiceConnection::DetectVaultionproService() ==",
                  "== CVmVaultionproServiceConnection::DetectVaultionproService() : not detected ==",
                  "== CPvProxyVaultionEngine::Uninitialize() ==",
                  "== CPvProxyVaultionEngine::Uninitialize() ==",
              }));
    EXPECT_FALSE(detected);
}

}  // namespace
