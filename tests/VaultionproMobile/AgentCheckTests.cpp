// covers the start-up agent check against the stand-in agent: the decision,
// its messages and log lines, the documents the agent receives, and that the
// check leaves no thread and no secret behind
#include "AppTestSupport.h"

#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "ZiVir/rtl/log/GoLogger.h"
#include "ZiVir/rtl/settings/GoDefaultXmlRpcTimeout.h"
#include "encryption/base/VmHResult.h"
#include "tests/support/TestAgentStandIn.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestPipeFolder.h"
#include "tests/support/TestScratchFolder.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace apptest;

namespace {

constexpr char kCheck[] = "   CVaultionproMobileApp::InitializeVaultionManager() - ";
// The agent is waited for until it reports this line, so every table row ends only once the client
// has closed its context.
constexpr char kCloseLine[] = "call CloseClientContext state=0";

// Counts the entries under /proc/self/task, one per thread of this process. A test compares the
// count before and after the check to show that the check's threads are gone.
std::size_t ThreadCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

class AgentCheckTest : public AppTest {
protected:
    // The agent is stopped here as well, so a test that ends early on a failed assertion does not
    // leave it running.
    ~AgentCheckTest() override
    {
        if (m_agent) m_agent->Stop();
    }

    void StartAgent(std::vector<std::string> options)
    {
        // The options are taken by value so the record option can be appended. The agent writes
        // each request it receives to m_record, which Methods and RecordText then read.
        options.push_back("--record=" + m_record);
        m_agent = std::make_unique<vmtest::TestAgentStandIn>("ZivovEzir", options);
        // Start-up must not begin before the agent reports it is ready.
        ASSERT_TRUE(m_agent->WaitFor("ready"));
    }
    // The methods the stand-in's service received, in order.
    std::vector<std::string> Methods() const
    {
        std::vector<std::string> methods;
        std::ifstream record(m_record);
        // The method name is the text before the first tab, so "Login\t<LogonId>..." gives
        // "Login". A line without a tab is kept whole, because find returns npos and substr(0,
        // npos) takes everything.
        for (std::string line; std::getline(record, line);) methods.push_back(line.substr(0, line.find('\t')));
        return methods;
    }
    std::string RecordText() const
    {
        std::ifstream record(m_record);
        // Yields an empty string when the agent never made the file.
        return std::string(std::istreambuf_iterator<char>(record), std::istreambuf_iterator<char>());
    }
    // Start-up up to the password prompt, which is cancelled when reached.
    bool RunStartUp(bool& localManagerMade)
    {
        // The factory is called only inside InitInstance, so the captured reference is still
        // valid. The flag tells the test whether start-up went on to make the local manager.
        App().SetManagerFactory([&] {
            localManagerMade = true;
            return new StandInManager(S_OK);
        });
        // The scripts follow the order of the dialogs. The start screen is agreed to first. The
        // password prompt is cancelled only when one is expected; a script queued for a prompt
        // that never shows would make ScriptsLeft true.
        Seam().Then(PressButton(IDC_START_AGREE));
        if (m_expectPrompt) Seam().Then(PressButton(IDCANCEL));
        char* argv[] = {const_cast<char*>("VaultionproMobile")};
        App().SetArguments(1, argv);
        const bool started = App().InitInstance();
        // The instance is exited whether or not start-up succeeded.
        App().ExitInstance();
        return started;
    }

    vmtest::ScopedPipeFolder m_pipes{"check-pipes"};
    // m_scratch is declared before m_record, so the folder exists by the time the path is built
    // from it.
    vmtest::TestScratchFolder m_scratch{"check-record"};
    std::string m_record = m_scratch / "requests.txt";
    std::unique_ptr<vmtest::TestAgentStandIn> m_agent;
    // Must be set before RunStartUp, which reads it to decide whether to queue the Cancel.
    bool m_expectPrompt = false;
};

struct CheckCase {
    const char* name;
    std::vector<std::string> agent;
    const char* message;  // null: none; "10024": the add-on message
    // Searched for as a substring of the log, so a row may give the whole line with its prefix or
    // only its tail.
    const char* checkLine;
    // The requests the agent must have recorded, in order.
    std::vector<std::string> methods;
};

// The three requests of a check that runs to the end.
const std::vector<std::string> kFullCheck = {"Login", "GetUserVaultionSettings", "Logout"};

class AgentCheckTable : public AgentCheckTest, public testing::WithParamInterface<CheckCase> {};

TEST_P(AgentCheckTable, DecisionMessageAndDocuments)
{
    const CheckCase& row = GetParam();
    InstallAgentKey();
    StartAgent(row.agent);
    // A row without a message is one whose check lets start-up go on to the password prompt.
    m_expectPrompt = row.message == nullptr;
    // An agent that does not answer is waited for briefly; the others get
    // the default time.
    const bool silent = std::find(row.agent.begin(), row.agent.end(), "--no-answer=Login") != row.agent.end();
    // The setter returns the previous timeout, which is put back right after start-up so later
    // tests keep their value.
    const int previousTimeout = SetDefaultXmlRpcTimeout(silent ? 300 : GoGetDefaultXmlRpcTimeout());
    // The capture begins after the agent is up, so it holds only the lines of start-up.
    vmtest::TestLogCapture log;
    bool localManagerMade = false;
    RunStartUp(localManagerMade);
    SetDefaultXmlRpcTimeout(previousTimeout);
    const std::string text = log.Take();

    // The local manager is made exactly when no message was shown.
    EXPECT_EQ(localManagerMade, row.message == nullptr);
    EXPECT_FALSE(Seam().ScriptsLeft());
    QStringList messages;
    if (row.message != nullptr) {
        messages << (std::string(row.message) == "10024" ? VmLoadString(IDS_AGENT_ADDON_ACTIVE)
                                                         : QString::fromUtf8(row.message));
    }
    EXPECT_EQ(messages, Seam().MessageTexts());
    // The log text is streamed on failure so the missing line can be compared by eye.
    EXPECT_NE(std::string::npos, text.find(row.checkLine)) << text;
    EXPECT_EQ(row.methods, Methods());
    // The connection's one-way close comes last.
    EXPECT_TRUE(m_agent->WaitFor(kCloseLine));
    // Every row, including the one whose agent does not answer, must stop XmlRpc and log no
    // "Timeout.".
    EXPECT_NE(std::string::npos, text.find("XmlRpc stopped.")) << text;
    EXPECT_EQ(std::string::npos, text.find("Timeout.")) << text;
}

// Each row's name becomes the test's suffix, for example
// Rows/AgentCheckTable.DecisionMessageAndDocuments/Product1Active.
INSTANTIATE_TEST_SUITE_P(
    Rows, AgentCheckTable,
    testing::Values(
        CheckCase{"Product1Active",
                  {"--product=1:1:14:1", "--product=3:0:1:1"},
                  "10024",
                  "   CVaultionproMobileApp::InitializeVaultionManager() - VPM is disabled : VP addon is active and "
                  "Agent is present\n",
                  kFullCheck},
        CheckCase{"Product3Active",
                  {"--product=3:1:1:1"},
                  "10024",
                  "   CVaultionproMobileApp::InitializeVaultionManager() - VPM is disabled : FE addon is active and "
                  "Agent is present\n",
                  kFullCheck},
        CheckCase{"BothActive",
                  {"--product=3:1:1:1", "--product=1:1:1:1"},
                  "10024",
                  "VPM is disabled : VP addon is active and Agent is present\n",
                  kFullCheck},
        CheckCase{"NeitherActive",
                  {"--product=1:0:14:1", "--product=3:0:1:1"},
                  nullptr,
                  "   CVaultionproMobileApp::InitializeVaultionManager() - VPM is allowed : VP and FE addon is "
                  "inactive\n",
                  kFullCheck},
        CheckCase{"NoProductSettings",
                  {"--no-product-settings"},
                  nullptr,
                  "VPM is allowed : VP and FE addon is inactive\n",
                  kFullCheck},
        CheckCase{"MalformedSettings",
                  {"--missing=GetUserVaultionSettings:Settings"},
                  "Initialization failed: 0x80230111",
                  "CVaultionproMobileApp::InitializeVaultionManager() - "
                  "proxyVaultionManager.GetUserVaultionSettings() : 0x80230111\n",
                  kFullCheck},
        CheckCase{"LoginRefused",
                  {"--hresult=Login:0x80230120"},
                  "Initialization failed: 0x80230120",
                  "CVaultionproMobileApp::InitializeVaultionManager() - proxyVaultionManager.SetPassword() : "
                  "0x80230120\n",
                  {"Login"}},
        CheckCase{"NotAnswering",
                  {"--no-answer=Login"},
                  "Initialization failed: 0x80230115",
                  "CVaultionproMobileApp::InitializeVaultionManager() - proxyVaultionManager.SetPassword() : "
                  "0x80230115\n",
                  {"Login", "Login"}}),
    [](const testing::TestParamInfo<CheckCase>& row) { return std::string(row.param.name); });

TEST_F(AgentCheckTest, WithoutTheAgentNothingStartsAndNothingIsSent)
{
    // No agent key is installed here. The agent runs anyway, so its empty record proves that
    // nothing was sent to it.
    StartAgent({});
    App().SetManagerFactory([] { return new StandInManager(S_OK); });
    // Counted before the capture and the call, so only threads that the check itself left behind
    // would change the count.
    const std::size_t threads = ThreadCount();
    vmtest::TestLogCapture log;
    EXPECT_EQ(S_OK, App().InitializeVaultionManager());
    const std::string text = log.Take();
    EXPECT_EQ(threads, ThreadCount());
    EXPECT_EQ(std::string::npos, text.find("XmlRpc")) << text;
    EXPECT_NE(std::string::npos, text.find("DetectVaultionproService() : not detected ==")) << text;
    EXPECT_NE(nullptr, App().GetVaultionManager());
    App().UninitializeVaultionManager();
    // The agent is stopped before its record is read.
    m_agent->Stop();
    EXPECT_TRUE(Methods().empty());
}

TEST_F(AgentCheckTest, TheCheckLeavesNoThreadAndNoSecretInTheLog)
{
    InstallAgentKey();
    StartAgent({"--product=1:0:14:1"});
    App().SetManagerFactory([] { return new StandInManager(S_OK); });
    const std::size_t threads = ThreadCount();
    vmtest::TestLogCapture log;
    CGoLoggerPtr logger = GoGetLogger();
    // All 32 categories are enabled, so any line written at any category reaches the capture and a
    // secret logged anywhere would be found.
    for (int category = 0; category < 32; ++category) logger->RegisterCategory(category, "any", true);
    EXPECT_EQ(S_OK, App().InitializeVaultionManager());
    const std::string text = log.Take();
    EXPECT_EQ(threads, ThreadCount());
    EXPECT_NE(std::string::npos, text.find("XmlRpc stopped.")) << text;
    EXPECT_EQ(std::string::npos, text.find("Timeout.")) << text;
    for (const char* secret : {"Password", "AccPass", "LogonId", "XmlRpcRequest"}) {
        EXPECT_EQ(std::string::npos, text.find(secret)) << secret << "\n" << text;
    }
    App().UninitializeVaultionManager();
    // The login carried the user's logon id and an empty password; the
    // next two calls the cookie it returned.
    const std::string record = RecordText();
    // The record begins with the login. The same cookie, 20480, must appear in both calls that
    // follow it.
    EXPECT_TRUE(record.starts_with("Login\t<LogonId><H>")) << record;
    EXPECT_NE(std::string::npos, record.find("</L></LogonId><Password></Password>\n"
                                             "GetUserVaultionSettings\t<Cookie>20480</Cookie>\n"
                                             "Logout\t<Cookie>20480</Cookie>\n"))
        << record;
}

}  // namespace
