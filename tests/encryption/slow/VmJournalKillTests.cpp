// covers the engine's journal recovery (PvAutoVaultionEngineJournal, the data
// pass) against SIGKILL at moments nobody chose: 200 MiB files are encrypted
// and decrypted in place by child processes killed after a random delay, and
// the access after each kill (itself killed at random half of the time) must
// finish the operation or find the file as it was, byte for byte. The seed is
// printed; VM_KILL_SEED repeats a run, VM_KILL_ROUNDS sets its length.
#include "../EncryptionTestSupport.h"
#include "../VmJournalTestSupport.h"

#include "platform/TextConv.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <thread>

using namespace enctest;

namespace {

constexpr std::size_t kFileSize = 200u << 20;

unsigned EnvNumber(const char* name, unsigned fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : fallback;
}

// Runs `work` in a child process and kills it after `delay` unless it has
// ended by then; true when the kill found it running.
template <typename Work>
bool RunKilledAfter(std::chrono::milliseconds delay, Work&& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        work();
        ::_exit(0);
    }
    EXPECT_GT(child, 0);
    if (child <= 0) return false;
    const auto until = std::chrono::steady_clock::now() + delay;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(child, &status, WNOHANG) == child) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(child, SIGKILL);
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

VaultionType StateOf(CPvAutoVaultionEngine& engine, const std::string& path)
{
    VaultionType state = 0;
    VaultionType access = 0;
    EXPECT_EQ(engine.GetFileVaultionState(Wide(path), state, access), S_OK);
    return state;
}

TEST(JournalKill, RandomKillsDuringLargeTranslationsLoseNothing)
{
    SectorSizeScope sectors(512);
    CPvAutoVaultionEngine& engine = OwnerEngine(kAes);
    vmtest::TestScratchFolder folder("journal-kill");
    const std::string path = folder / "large.bin";
    const Bytes original = PatternBytes(kFileSize, 71);
    WriteFileBytes(path, original);

    // How long one uninterrupted encryption takes here: kills land within it.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(engine.EncryptFile(Wide(path), 0x08), S_OK);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(engine.DecryptFile(Wide(path)), S_OK);

    const unsigned seed = EnvNumber("VM_KILL_SEED", std::random_device{}());
    const unsigned rounds = EnvNumber("VM_KILL_ROUNDS", 16);
    std::cout << "seed " << seed << ", " << rounds << " rounds, one encryption " << took.count() << " ms\n";
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> opDelay(0, took.count() * 6 / 5);
    std::uniform_int_distribution<long> recoveryDelay(0, took.count() / 2);
    unsigned killedMidway = 0;
    unsigned killedRecoveries = 0;

    for (unsigned round = 0; round < rounds; ++round) {
        const VaultionType before = StateOf(engine, path);
        const bool encrypt = before == 0x01;
        SCOPED_TRACE("round " + std::to_string(round) + (encrypt ? ", encrypting" : ", decrypting"));
        const JournalOp op = encrypt ? JournalOp::Encrypt : JournalOp::Decrypt;
        RunKilledAfter(std::chrono::milliseconds(opDelay(random)), [&] { RunOp(engine, op, path); });
        if (VmHasJournal(path)) {
            ++killedMidway;
            // The next access, itself killed half of the time.
            if (random() % 2 == 0 &&
                RunKilledAfter(std::chrono::milliseconds(recoveryDelay(random)), [&] { StateOf(engine, path); }))
                ++killedRecoveries;
        }
        const VaultionType after = StateOf(engine, path);
        EXPECT_FALSE(VmHasJournal(path));
        EXPECT_TRUE(after == before || after == FinalState(op)) << after;
        const FileContent content = ContentOf(engine, path);
        ASSERT_TRUE(content.plain == original);
    }
    std::cout << killedMidway << " kills mid-operation, " << killedRecoveries << " recoveries killed\n";
    // A run whose kills all missed proves nothing.
    EXPECT_GT(killedMidway, 0u);
}

}  // namespace
