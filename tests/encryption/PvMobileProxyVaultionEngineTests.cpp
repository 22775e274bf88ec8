// covers the agent-backed engines: the user's identity, sessions (login,
// logout, re-login on 0x8023011D), the proxy engine without a session and
// the tracing lines of the forwarding operations
#include "encryption/engine/PvMobileProxyVaultionEngine.h"

#include "AgentServiceTestSupport.h"
#include "common/PvTokenInfo.h"
#include "encryption/base/VmHResult.h"
#include "tests/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <sstream>

namespace {

using agenttest::AgentServiceTest;

// The cookie the test agent hands out for the first login of each test, as asserted at the first
// Login; in decimal it is 20480, which is how Logout and forwarded requests carry it. A second
// login gets kFirstCookie + 1.
constexpr DWORD kFirstCookie = 0x5000;

// The logged lines that name `what`, without their time.
std::vector<std::string> LinesNaming(const std::string& log, const std::string& what)
{
    // Collects every line containing `what`, in log order. Lines that do not contain it are
    // skipped.
    std::vector<std::string> lines;
    std::istringstream text(log);
    for (std::string line; std::getline(text, line);) {
        if (line.find(what) == std::string::npos) continue;
        // The time prefix ends at the first pair of blanks, so "T  == X ==" gives "== X ==". A
        // line with no double blank is kept whole. Only that first pair is cut, so any further
        // indentation stays on the line.
        const std::size_t start = line.find("  ");
        lines.push_back(start == std::string::npos ? line : line.substr(start + 2));
    }
    return lines;
}

// Each test gets an already initialized m_engine and the request record of AgentServiceTest. A
// failed Initialize in SetUp is fatal, so the test body does not run against an uninitialized
// engine.
class EngineTest : public AgentServiceTest {
protected:
    void SetUp() override
    {
        AgentServiceTest::SetUp();
        ASSERT_EQ(S_OK, m_engine.Initialize());
    }
    void TearDown() override
    {
        // Teardown undoes SetUp in reverse order: the engine is uninitialized before the base
        // teardown runs.
        m_engine.Uninitialize();
        AgentServiceTest::TearDown();
    }

    CPvMobileProxyVaultionEngine m_engine;
};

// Uses a local engine so that the log capture is already active when Initialize writes the session
// lines.
TEST_F(EngineTest, InitializeTakesTheProcessUserAndLogonSession)
{
    CPvMobileProxyVaultionEngine engine;
    vmtest::TestLogCapture log;
    ASSERT_EQ(S_OK, engine.Initialize());
    // The SID is built from the process uid, so uid 1000 would give "S-1-22-1-1000".
    EXPECT_EQ("S-1-22-1-" + std::to_string(getuid()), engine.GetSid());
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    LUID session{};
    ASSERT_TRUE(GetTokenAuthenticationId(token, &session));
    CloseHandle(token);
    // The logon ID must equal the authentication ID of the process token.
    EXPECT_EQ(session, engine.GetLogonId());
    const std::string text = log.Take();
    EXPECT_NE(std::string::npos,
              text.find("   CPvProxyVaultionEngine::InitializeSessionInfo() - SID='" + engine.GetSid() + "'\n"));
    // The log prints HighPart cast to DWORD, then a colon, then LowPart. The Login request below
    // prints HighPart without the cast.
    EXPECT_NE(std::string::npos, text.find("   CPvProxyVaultionEngine::InitializeSessionInfo() - logon ID=" +
                                           std::to_string(static_cast<DWORD>(session.HighPart)) + ":" +
                                           std::to_string(session.LowPart) + "\n"));
    // No connection is opened yet.
    EXPECT_TRUE(Requests().empty());

    // The connection opens on the first login. It sends exactly one request, made of the logon ID
    // as H/L parts and an empty Password element.
    ASSERT_EQ(S_OK, engine.Login("", 0));
    ASSERT_EQ(1u, Requests().size());
    EXPECT_EQ("Login\t<LogonId><H>" + std::to_string(session.HighPart) + "</H><L>" + std::to_string(session.LowPart) +
                  "</L></LogonId><Password></Password>",
              Requests()[0]);
    // This engine is not the fixture's, so the test must uninitialize it itself.
    engine.Uninitialize();
}

TEST_F(EngineTest, ALoginWhileASessionIsHeldLogsOutFirst)
{
    ASSERT_EQ(S_OK, m_engine.Login("", 0));
    EXPECT_EQ(kFirstCookie, m_engine.GetCookie());
    // The second login first sends Logout with the held cookie 20480, then logs in again and
    // receives the next cookie, 0x5001.
    ASSERT_EQ(S_OK, m_engine.Login("", 2048));
    EXPECT_EQ(kFirstCookie + 1, m_engine.GetCookie());
    const std::vector<std::string> requests = Requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ("Logout\t<Cookie>20480</Cookie>", requests[1]);
    EXPECT_EQ((std::vector<std::string>{"Login", "Logout", "Login"}), Methods());
}

// Logout with no session returns S_OK and sends nothing. Once a session is held, Logout clears the
// cookie even when the agent answers with an error.
TEST_F(EngineTest, LogoutEndsTheSessionWhateverTheAnswer)
{
    // Without a session nothing goes out.
    EXPECT_EQ(S_OK, m_engine.Logout());
    EXPECT_TRUE(Requests().empty());

    ASSERT_EQ(S_OK, m_engine.Login("", 0));
    // The agent now answers Logout with 0x80004005, which the engine returns as E_FAIL. The
    // expected Methods show that calls made before Scenario are no longer listed.
    Scenario({"--hresult=Logout:0x80004005"});
    EXPECT_EQ(E_FAIL, m_engine.Logout());
    EXPECT_EQ(0u, m_engine.GetCookie());
    EXPECT_EQ((std::vector<std::string>{"Logout"}), Methods());
}

// A rejected login returns the agent's code unchanged and leaves the cookie at 0. It writes an
// entry line, a failure line and an exit line carrying the same code.
TEST_F(EngineTest, AFailedLoginKeepsNoSession)
{
    Scenario({"--hresult=Login:0x80230120"});
    vmtest::TestLogCapture log;
    // MakeHResult turns the unsigned code into an HRESULT so it compares equal to what Login
    // returns.
    EXPECT_EQ(MakeHResult(0x80230120u), m_engine.Login("", 0));
    EXPECT_EQ(0u, m_engine.GetCookie());
    EXPECT_EQ((std::vector<std::string>{
                  "== CPvMobileProxyVaultionEngine::Login() ==",
                  "CPvMobileProxyVaultionEngine::Login() - login to VaultionPro service failed : 0x80230120",
                  "== CPvMobileProxyVaultionEngine::Login() : 0x80230120 ==",
              }),
              LinesNaming(log.Take(), "CPvMobileProxyVaultionEngine::Login()"));
}

// With no cookie held, the operation logs in with an empty password and then forwards the call
// carrying the cookie that login produced.
TEST_F(EngineTest, AnOperationWithoutASessionLogsInWithAnEmptyPasswordFirst)
{
    UserVaultionSettings settings;
    ASSERT_EQ(S_OK, m_engine.GetUserVaultionSettings(settings));
    EXPECT_EQ((std::vector<std::string>{"Login", "GetUserVaultionSettings"}), Methods());
    EXPECT_NE(std::string::npos, Requests()[0].find("<Password></Password>"));
    EXPECT_EQ("GetUserVaultionSettings\t<Cookie>20480</Cookie>", Requests()[1]);
}

// A not-logged-in answer makes the engine log out, log in again and retry once. In the first case
// the retry succeeds. In the second case the retry gets the same answer and VM_E_NOT_LOGGED_IN is
// returned without a third login. Both cases therefore yield the same five calls.
TEST_F(EngineTest, NotLoggedInAnswersLeadToOneNewLoginEach)
{
    struct Case {
        const char* scenario;
        HRESULT result;
        std::vector<std::string> methods;
    };
    const std::vector<std::string> twice = {"Login", "GetUserVaultionSettings", "Logout", "Login",
                                            "GetUserVaultionSettings"};
    const Case cases[] = {
        {"--not-logged-in=GetUserVaultionSettings:1", S_OK, twice},
        {"--not-logged-in=GetUserVaultionSettings:2", VM_E_NOT_LOGGED_IN, twice},
    };
    for (const Case& c : cases) {
        // Each case starts without a session, so its calls begin with a Login. The result of this
        // Logout is not checked.
        m_engine.Logout();
        Scenario({c.scenario});
        UserVaultionSettings settings;
        EXPECT_EQ(c.result, m_engine.GetUserVaultionSettings(settings)) << c.scenario;
        EXPECT_EQ(c.methods, Methods()) << c.scenario;
    }
}

// A CPvProxyVaultionEngine with no login answers every operation with E_FAIL and a WARN line, and
// sends no request.
TEST_F(EngineTest, TheProxyEngineWithoutASessionSendsNothing)
{
    CPvProxyVaultionEngine engine;
    ASSERT_EQ(S_OK, engine.Initialize());
    const std::wstring file = L"/m/a.txt";
    VaultionType a = 0;
    VaultionType b = 0;
    LONG folderState = 0;
    bool flag = false;
    std::wstring title;
    UserVaultionSettings settings;
    // Each entry pairs the name expected in the log line with a call. DecryptFile and EncryptFile
    // appear twice so that both the password overload and the one without it are covered.
    const std::pair<const char*, std::function<HRESULT()>> operations[] = {
        {"GetFileVaultionState", [&] { return engine.GetFileVaultionState(file, a, b); }},
        {"GetFolderVaultionState", [&] { return engine.GetFolderVaultionState(file, a, b, folderState); }},
        {"IsDeviceInBlackList", [&] { return engine.IsDeviceInBlackList(file, flag); }},
        {"DecryptFile", [&] { return engine.DecryptFile(file, "pw"); }},
        {"DecryptFile", [&] { return engine.DecryptFile(file); }},
        {"EncryptFile", [&] { return engine.EncryptFile(file, 8, "pw"); }},
        {"EncryptFile", [&] { return engine.EncryptFile(file, 8); }},
        {"TranslateFolders", [&] { return engine.TranslateFolders({file}, 8); }},
        {"TranslateFiles", [&] { return engine.TranslateFiles({}, 8); }},
        {"GetPasswordTitle", [&] { return engine.GetPasswordTitle(file, title, flag); }},
        {"GetUserVaultionSettings", [&] { return engine.GetUserVaultionSettings(settings); }},
    };
    for (const auto& [name, operation] : operations) {
        vmtest::TestLogCapture log;
        EXPECT_EQ(E_FAIL, operation()) << name;
        const std::string text = log.Take();
        EXPECT_NE(std::string::npos, text.find(std::string("CPvProxyVaultionEngine::") + name +
                                               "() - there's no connection to VaultionPro service\n"))
            << text;
        // The warning line may be the first line of the capture or any later one.
        EXPECT_TRUE(text.starts_with("WARN ") || text.find("\nWARN ") != std::string::npos) << text;
    }
    {
        // For one operation, checks the full sequence: entry line, warning, and exit line with
        // 0x80004005.
        vmtest::TestLogCapture log;
        engine.GetUserVaultionSettings(settings);
        EXPECT_EQ(
            (std::vector<std::string>{
                "== CPvProxyVaultionEngine::GetUserVaultionSettings() ==",
                "CPvProxyVaultionEngine::GetUserVaultionSettings() - there's no connection to VaultionPro service",
                "== CPvProxyVaultionEngine::GetUserVaultionSettings() : 0x80004005 ==",
            }),
            LinesNaming(log.Take(), "GetUserVaultionSettings()"));
    }
    // No operation reached the agent, and m_manager reports no active count.
    EXPECT_TRUE(Requests().empty());
    EXPECT_FALSE(m_manager->GetActiveCount() > 0);
    engine.Uninitialize();
}

// With a session held, each forwarding operation writes an entry line with its arguments, a result
// line for the queries, and an exit line with 0x0. A password shows only as the word "password",
// never as its value. Vaultion types print as lowercase hex without padding, so 0x1A gives "0x1a"
// and 0x08 gives "0x8".
TEST_F(EngineTest, TracingLinesOfTheForwardingOperations)
{
    ASSERT_EQ(S_OK, m_engine.Login("", 0));
    const std::wstring file = L"/m/a.txt";
    VaultionType a = 0;
    VaultionType b = 0;
    LONG folderState = 0;
    bool flag = false;
    std::wstring title;
    UserVaultionSettings settings;
    struct Case {
        const char* name;
        std::function<HRESULT()> operation;
        std::vector<std::string> lines;
    };
    // The last three cases expect no line at all that contains "Translate" or "GetPasswordTitle".
    const Case cases[] = {
        {"DecryptFile()",
         [&] { return m_engine.DecryptFile(file); },
         {"== CPvProxyVaultionEngine::DecryptFile() - file='/m/a.txt' ==",
          "== CPvProxyVaultionEngine::DecryptFile() : 0x0 =="}},
        {"DecryptFile()",
         [&] { return m_engine.DecryptFile(file, "secret"); },
         {"== CPvProxyVaultionEngine::DecryptFile() - file='/m/a.txt', password ==",
          "== CPvProxyVaultionEngine::DecryptFile() : 0x0 =="}},
        {"EncryptFile()",
         [&] { return m_engine.EncryptFile(file, 0x1A); },
         {"== CPvProxyVaultionEngine::EncryptFile() - file='/m/a.txt', vaultion type=0x1a ==",
          "== CPvProxyVaultionEngine::EncryptFile() : 0x0 =="}},
        {"EncryptFile()",
         [&] { return m_engine.EncryptFile(file, 0x08, "secret"); },
         {"== CPvProxyVaultionEngine::EncryptFile() - file='/m/a.txt', vaultion type=0x8, password ==",
          "== CPvProxyVaultionEngine::EncryptFile() : 0x0 =="}},
        {"GetFileVaultionState()",
         [&] { return m_engine.GetFileVaultionState(file, a, b); },
         {"== CPvProxyVaultionEngine::GetFileVaultionState() - file='/m/a.txt' ==",
          "GetFileVaultionState() - file='/m/a.txt', file vaultion state=0x8, vaultion state=0xc",
          "== CPvProxyVaultionEngine::GetFileVaultionState() : 0x0 =="}},
        {"GetFolderVaultionState()",
         [&] { return m_engine.GetFolderVaultionState(file, a, b, folderState); },
         {"== CPvProxyVaultionEngine::GetFolderVaultionState() - file='/m/a.txt' ==",
          "GetFolderVaultionState() - file='/m/a.txt', folder vaultion state=0x8', folder state=2, vaultion "
          "state=0xc",
          "== CPvProxyVaultionEngine::GetFolderVaultionState() : 0x0 =="}},
        {"IsDeviceInBlackList()",
         [&] { return m_engine.IsDeviceInBlackList(file, flag); },
         {"== CPvProxyVaultionEngine::IsDeviceInBlackList() - file='/m/a.txt' ==",
          "IsDeviceInBlackList() - file='/m/a.txt', vaultion state for device is enabled",
          "== CPvProxyVaultionEngine::IsDeviceInBlackList() : 0x0 =="}},
        {"GetUserVaultionSettings()",
         [&] { return m_engine.GetUserVaultionSettings(settings); },
         {"== CPvProxyVaultionEngine::GetUserVaultionSettings() ==",
          "== CPvProxyVaultionEngine::GetUserVaultionSettings() : 0x0 =="}},
        {"Translate", [&] { return m_engine.TranslateFolders({file}, 8); }, {}},
        {"Translate", [&] { return m_engine.TranslateFiles({}, 8); }, {}},
        {"GetPasswordTitle", [&] { return m_engine.GetPasswordTitle(file, title, flag); }, {}},
    };
    for (const Case& c : cases) {
        vmtest::TestLogCapture log;
        EXPECT_EQ(S_OK, c.operation()) << c.name;
        // For the first eight cases the filter is the method name with "()". This also catches the
        // result lines, which lack the class prefix.
        std::vector<std::string> lines = LinesNaming(log.Take(), c.name);
        // The success lines start with four blanks.
        for (std::string& line : lines) {
            // LinesNaming keeps any indentation after the time's blanks. Removing four leading
            // blanks here lets the expected lines be written without it.
            if (line.starts_with("    ")) line.erase(0, 4);
        }
        EXPECT_EQ(c.lines, lines) << c.name;
    }
}

}  // namespace
