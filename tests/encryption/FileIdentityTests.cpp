// covers how the engine (PvAutoVaultionEngine, its journal, VmTranslationFile)
// handles a file by what it is rather than by the name used: special files,
// names through symbolic and hard links, and a writer that takes no lock.
#include "VmJournalTestSupport.h"

#include "EncryptionTestSupport.h"

#include "encryption/PvVpmRepositoryKeySet.h"
#include "encryption/VmHResult.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>

using namespace enctest;

namespace {

// What every entry point of the engine answers for one path.
struct Answers {
    HRESULT state = 0;
    HRESULT encrypt = 0;
    HRESULT decrypt = 0;
    HRESULT title = 0;
    bool operator==(const Answers&) const = default;
};

void PrintTo(const Answers& a, std::ostream* os)
{
    *os << std::hex << "state 0x" << static_cast<DWORD>(a.state) << ", encrypt 0x" << static_cast<DWORD>(a.encrypt)
        << ", decrypt 0x" << static_cast<DWORD>(a.decrypt) << ", title 0x" << static_cast<DWORD>(a.title);
}

Answers AskEverything(CPvAutoVaultionEngine& engine, const std::string& path)
{
    Answers answers;
    VaultionType state = 0;
    VaultionType access = 0;
    std::wstring title;
    answers.state = engine.GetFileVaultionState(Wide(path), state, access);
    answers.encrypt = engine.EncryptFile(Wide(path), 0x08);
    answers.decrypt = engine.DecryptFile(Wide(path));
    answers.title = engine.GetPasswordTitle(Wide(path), CGoPtrVector<CPvVpmRepositoryKeySet>(true, 0), title, 0);
    return answers;
}

// The watchdog: the answers are asked for in a child process, which is
// killed when it has not answered within the bound. A call that waits on a
// FIFO never returns on its own, so the bound is a guard against hanging,
// not a measure of speed.
std::optional<Answers> AskWithinBound(CPvAutoVaultionEngine& engine, const std::string& path)
{
    constexpr int kBoundMs = 60000;
    int channel[2] = {-1, -1};
    if (::pipe(channel) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const Answers answers = AskEverything(engine, path);
        const ssize_t written = ::write(channel[1], &answers, sizeof answers);
        ::_exit(written == static_cast<ssize_t>(sizeof answers) ? 0 : 1);
    }
    ::close(channel[1]);
    std::optional<Answers> result;
    pollfd ready{channel[0], POLLIN, 0};
    Answers answers;
    if (child > 0 && ::poll(&ready, 1, kBoundMs) == 1 &&
        ::read(channel[0], &answers, sizeof answers) == static_cast<ssize_t>(sizeof answers))
        result = answers;
    ::close(channel[0]);
    if (child > 0) {
        if (!result) ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return result;
}

void MakeSocketFile(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// A FIFO, or a socket, where the file or its journal should be: every entry
// point answers at once, with the refusal a folder in that place gets (a
// folder opened for writing says ERROR_DIRECTORY, the rest
// ERROR_ACCESS_DENIED), and nothing is written anywhere.
TEST(SpecialFiles, AreRefusedWithoutWaiting)
{
    JournalTestScope scope(512);
    CPvAutoVaultionEngine& engine = OwnerEngine(kAes);
    const HRESULT denied = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    const HRESULT folder = HRESULT_FROM_WIN32(ERROR_DIRECTORY);
    enum class Kind { Folder, Fifo, Socket };
    const struct {
        const char* what;
        Kind kind;
        bool atJournal;  // beside a plain file, in the journal's place
        Answers expected;
    } cases[] = {
        {"folder as the file", Kind::Folder, false, {VM_E_STATE_OPEN, folder, folder, denied}},
        {"FIFO as the file", Kind::Fifo, false, {VM_E_STATE_OPEN, denied, denied, denied}},
        {"socket as the file", Kind::Socket, false, {VM_E_STATE_OPEN, denied, denied, denied}},
        {"folder as the journal", Kind::Folder, true, {denied, folder, folder, folder}},
        {"FIFO as the journal", Kind::Fifo, true, {denied, denied, denied, denied}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder files;
        const std::string path = files.Path("special.bin");
        const std::string special = c.atJournal ? VmJournalPathFor(path) : path;
        const Bytes plain = PatternBytes(3000, 51);
        if (c.atJournal) WriteFileBytes(path, plain);
        switch (c.kind) {
        case Kind::Folder: ASSERT_EQ(::mkdir(special.c_str(), 0700), 0); break;
        case Kind::Fifo: ASSERT_EQ(::mkfifo(special.c_str(), 0600), 0); break;
        case Kind::Socket: MakeSocketFile(special); break;
        }

        const std::optional<Answers> answers = AskWithinBound(engine, path);
        ASSERT_TRUE(answers.has_value()) << "an entry point waited on the special file";
        EXPECT_EQ(*answers, c.expected);
        if (c.atJournal) {
            EXPECT_EQ(ReadFileBytes(path), plain);
        }
        struct stat info {};
        ASSERT_EQ(::lstat(special.c_str(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode));
    }
}

}  // namespace
