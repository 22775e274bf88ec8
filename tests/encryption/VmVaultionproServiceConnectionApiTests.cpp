// covers the agent service client: detection, the eleven calls through the
// connection layer (documents, results, outs) and its reconnect-once rule
#include "encryption/agent/VmVaultionproServiceConnectionApi.h"

#include "AgentServiceTestSupport.h"
#include "ZiVir/rtl/settings/GoDefaultXmlRpcTimeout.h"
#include "ZiVir/xmlrpc/GoInitXmlRpcEx.h"
#include "encryption/base/VmHResult.h"
#include "platform/Registry.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestPipeFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using agenttest::AgentServiceTest;

// The low part goes into the Login document in decimal (0x11223344 as 287454020) and the high part
// as <H>7</H>.
constexpr LUID kLogonId{0x11223344u, 7};
// The stand-in's first and second login cookies.
constexpr DWORD kFirstServiceCookie = 0x5000;
// "/m/a.txt" and "/m" as wide values: Base64 of their UTF-16LE.
constexpr char kFile[] = "<FilePath CharSet=\"U\">LwBtAC8AYQAuAHQAeAB0AA==</FilePath>";

// Every method once, with arguments the documents below show.
struct Outs {
    // Each out starts at a value no answer gives, so a test can tell an out that was written from
    // one left alone.
    DWORD cookie = 0xAAAA;
    VaultionType fileState = 0xAA;
    VaultionType userState = 0xAA;
    VaultionType folderVaultionState = 0xAA;
    LONG folderState = -7;
    UserVaultionSettings settings;
    bool inBlackList = false;
    std::wstring title = L"kept";
    bool samePassTitle = false;
};

// Calls the named method with fixed arguments that the expected documents below spell out. The
// file and folder queries share `userState`. An unknown name is reported as a test failure and
// returns E_UNEXPECTED.
HRESULT CallMethod(CVmVaultionproServiceConnectionApi& api, const std::string& method, Outs& outs)
{
    const std::wstring file = L"/m/a.txt";
    if (method == "Login") return api.Login(kLogonId, "", outs.cookie);
    // The literal 0x5000 is kFirstServiceCookie, which the document sends as decimal 20480.
    if (method == "Logout") return api.Logout(0x5000);
    if (method == "GetFileVaultionState") return api.GetFileVaultionState(9, file, outs.fileState, outs.userState);
    if (method == "GetFolderVaultionState") {
        return api.GetFolderVaultionState(9, L"/m", outs.folderVaultionState, outs.userState, outs.folderState);
    }
    // No password is passed, so no AccPass member is sent (see PasswordsGoOnlyWhenGiven).
    if (method == "DecryptFile") return api.DecryptFile(9, file, std::nullopt);
    if (method == "EncryptFile") return api.EncryptFile(9, file, 0x08, std::nullopt);
    if (method == "GetUserVaultionSettings") return api.GetUserVaultionSettings(9, outs.settings);
    if (method == "IsDeviceInBlackList") return api.IsDeviceInBlackList(9, file, outs.inBlackList);
    // The same folder twice: both copies are sent, with no duplicates dropped.
    if (method == "TranslateFolders") return api.TranslateFolders(9, {L"/m", L"/m"}, 0x10);
    // One file with password "p1" and product 3 becomes a FileAttribute of Path, ProductId and P,
    // in that order.
    if (method == "TranslateFiles") return api.TranslateFiles(9, {{file, "p1", 3}}, 0x04);
    if (method == "GetPasswordTitle") return api.GetPasswordTitle(9, file, outs.title, outs.samePassTitle);
    ADD_FAILURE() << method;
    return E_UNEXPECTED;
}

// All eleven method names, in the order the expected requests of EveryMethodSendsItsMembersInOrder
// list them.
const char* const kMethods[] = {"Login",
                                "Logout",
                                "GetFileVaultionState",
                                "GetFolderVaultionState",
                                "DecryptFile",
                                "EncryptFile",
                                "GetUserVaultionSettings",
                                "IsDeviceInBlackList",
                                "TranslateFolders",
                                "TranslateFiles",
                                "GetPasswordTitle"};

class ServiceCallTest : public AgentServiceTest {
protected:
    CVmVaultionproServiceConnectionApi m_api;
    void TearDown() override
    {
        // The client is uninitialized before the base fixture's own teardown runs.
        m_api.Uninitialize();
        AgentServiceTest::TearDown();
    }
};

TEST(VmVaultionproServiceDetection, KeyAndPortValue)
{
    struct Case {
        const char* name;
        bool key;
        std::optional<std::vector<BYTE>> port;
        bool detected;
        DWORD agentPort;
    };
    // Rows whose AgentPort is missing or not a four-byte value fall back to port 6006, and a row
    // with no key keeps the 9009 the setup detection read.
    const Case cases[] = {
        // An agent not found leaves the port the last detection read.
        {"no key", false, std::nullopt, false, 9009},
        {"key without AgentPort", true, std::nullopt, true, 6006},
        {"a dword", true, agenttest::DwordBytes(7007), true, 7007},
        {"two bytes", true, std::vector<BYTE>{0x5F, 0x1B}, true, 6006},
        {"eight bytes", true, std::vector<BYTE>{0x5F, 0x1B, 0, 0, 0, 0, 0, 0}, true, 6006},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh registry folder, so no key from an earlier row survives.
        vmtest::TestRegistryFolder registry("agent-detect");
        // The port is the process's: each row begins after a detection that
        // read another one, whatever ran in this process before.
        agenttest::InstallAgentKey(agenttest::DwordBytes(9009));
        ASSERT_TRUE(CVmVaultionproServiceConnection::DetectVaultionproService()) << c.name;
        // Removing the key after a detection leaves 9009 as the process's last port, so the "no
        // key" row can show that a failed detection does not change it.
        ASSERT_EQ(ERROR_SUCCESS, agenttest::RemoveAgentKey());
        // A missing port installs the key without an AgentPort value.
        if (c.key) agenttest::InstallAgentKey(c.port);
        EXPECT_EQ(c.detected, CVmVaultionproServiceConnection::DetectVaultionproService()) << c.name;
        EXPECT_EQ(c.agentPort, CVmVaultionproServiceConnection::GetAgentPort()) << c.name;
    }
}

TEST(VmVaultionproServiceDetection, DetectionLinesAndNoConnectWithoutKey)
{
    vmtest::TestRegistryFolder registry("agent-detect");
    agenttest::InstallAgentKey(agenttest::DwordBytes(7007));
    {
        vmtest::TestLogCapture log;
        ASSERT_TRUE(CVmVaultionproServiceConnection::DetectVaultionproService());
        // This detail line is written with an indent, not as an entry or exit line, and gives the
        // port that was read.
        EXPECT_NE(std::string::npos, log.Take().find("   CVmVaultionproServiceConnection::DetectVaultionproService() - "
                                                     "VaultionPro service detected, port number=7007\n"));
    }
    ASSERT_EQ(ERROR_SUCCESS, agenttest::RemoveAgentKey());
    CVmVaultionproServiceConnectionApi api;
    DWORD cookie = 0;
    // With no agent key, Login fails with VM_E_AGENT_NOT_INSTALLED and never opens the connection.
    EXPECT_EQ(VM_E_AGENT_NOT_INSTALLED, api.Login(kLogonId, "", cookie));
    EXPECT_FALSE(api.GetConnection().IsConnected());
}

TEST_F(ServiceCallTest, EveryMethodSendsItsMembersInOrder)
{
    for (const char* method : kMethods) {
        Outs outs;
        // Every method is called in the order of kMethods against one client, so Requests()
        // returns the documents in that order.
        EXPECT_EQ(S_OK, CallMethod(m_api, method, outs)) << method;
    }
    // Each request is the method name, a tab and its members. The folder query sends Path rather
    // than FilePath, and TranslateFolders sends VaultionType before the folders even though the
    // folders come first among the arguments.
    const std::vector<std::string> expected = {
        "Login\t<LogonId><H>7</H><L>287454020</L></LogonId><Password></Password>",
        "Logout\t<Cookie>20480</Cookie>",
        std::string("GetFileVaultionState\t<Cookie>9</Cookie>") + kFile,
        "GetFolderVaultionState\t<Cookie>9</Cookie><Path CharSet=\"U\">LwBtAA==</Path>",
        std::string("DecryptFile\t<Cookie>9</Cookie>") + kFile,
        std::string("EncryptFile\t<Cookie>9</Cookie>") + kFile + "<VaultionType>8</VaultionType>",
        "GetUserVaultionSettings\t<Cookie>9</Cookie>",
        std::string("IsDeviceInBlackList\t<Cookie>9</Cookie>") + kFile,
        "TranslateFolders\t<Cookie>9</Cookie><VaultionType>16</VaultionType><Folders><F CharSet=\"U\">LwBtAA==</F>"
        "<F CharSet=\"U\">LwBtAA==</F></Folders>",
        "TranslateFiles\t<Cookie>9</Cookie><VaultionType>4</VaultionType><FileAttributes><FileAttribute>"
        "<Path CharSet=\"U\">LwBtAC8AYQAuAHQAeAB0AA==</Path><ProductId>3</ProductId><P>p1</P></FileAttribute>"
        "</FileAttributes>",
        std::string("GetPasswordTitle\t<Cookie>9</Cookie>") + kFile,
    };
    EXPECT_EQ(expected, Requests());
}

TEST_F(ServiceCallTest, PasswordsGoOnlyWhenGiven)
{
    // The password bytes are sent as given, with the 0xE9 byte unchanged, in an AccPass member
    // after all the others.
    ASSERT_EQ(S_OK, m_api.DecryptFile(9, L"/m/a.txt", "s\xE9same"));
    ASSERT_EQ(S_OK, m_api.EncryptFile(9, L"/m/a.txt", 0x08, "other"));
    const std::vector<std::string> requests = Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(std::string("DecryptFile\t<Cookie>9</Cookie>") + kFile + "<AccPass>s\xE9same</AccPass>", requests[0]);
    EXPECT_EQ(std::string("EncryptFile\t<Cookie>9</Cookie>") + kFile + "<VaultionType>8</VaultionType>" +
                  "<AccPass>other</AccPass>",
              requests[1]);
}

TEST_F(ServiceCallTest, AnswersAndTheirOuts)
{
    Outs outs;
    ASSERT_EQ(S_OK, CallMethod(m_api, "Login", outs));
    EXPECT_EQ(kFirstServiceCookie, outs.cookie);
    ASSERT_EQ(S_OK, CallMethod(m_api, "GetFileVaultionState", outs));
    EXPECT_EQ(0x08u, outs.fileState);
    EXPECT_EQ(0x0Cu, outs.userState);
    ASSERT_EQ(S_OK, CallMethod(m_api, "GetFolderVaultionState", outs));
    EXPECT_EQ(0x08u, outs.folderVaultionState);
    EXPECT_EQ(2, outs.folderState);
    ASSERT_EQ(S_OK, CallMethod(m_api, "IsDeviceInBlackList", outs));
    EXPECT_TRUE(outs.inBlackList);
    ASSERT_EQ(S_OK, CallMethod(m_api, "GetPasswordTitle", outs));
    EXPECT_EQ(L"Team title", outs.title);
    EXPECT_TRUE(outs.samePassTitle);

    Scenario({"--product=1:1:14:2", "--product=3:0:1:1"});
    ASSERT_EQ(S_OK, CallMethod(m_api, "GetUserVaultionSettings", outs));
    EXPECT_TRUE(outs.settings.GetProductSettings(1).IsActive());
    EXPECT_EQ(14u, outs.settings.GetProductSettings(1).GetAllowedCts());
    // Read into a fresh record and assigned: the target's default entry stays.
    EXPECT_EQ(1u, outs.settings.GetProductSettings(5).GetAllowedCts());
}

TEST_F(ServiceCallTest, ResultTable)
{
    struct Case {
        const char* method;
        std::vector<const char*> scenario;
        HRESULT result;
    };
    const Case cases[] = {
        // "hResult" without "code" is a success.
        {"Logout", {"--no-code=Logout"}, S_OK},
        {"GetUserVaultionSettings", {"--no-code=GetUserVaultionSettings"}, S_OK},
        // The agent's own code passes; the methods that report values give 0
        // for any success code.
        {"DecryptFile", {"--hresult=DecryptFile:0x80231234"}, MakeHResult(0x80231234u)},
        {"Logout", {"--hresult=Logout:1"}, S_FALSE},
        {"GetPasswordTitle", {"--hresult=GetPasswordTitle:1"}, S_FALSE},
        {"GetFileVaultionState", {"--hresult=GetFileVaultionState:1"}, S_OK},
        {"IsDeviceInBlackList", {"--hresult=IsDeviceInBlackList:1"}, S_OK},
        // A missing required member: the method's member failure code.
        {"Login", {"--missing=Login:Cookie"}, E_FAIL},
        {"GetFileVaultionState", {"--missing=GetFileVaultionState:VaultionState"}, E_FAIL},
        {"GetFolderVaultionState", {"--missing=GetFolderVaultionState:VaultionState"}, E_FAIL},
        {"GetUserVaultionSettings", {"--missing=GetUserVaultionSettings:Settings"}, VM_E_XML_VALUE},
        {"IsDeviceInBlackList", {"--missing=IsDeviceInBlackList:InBlackList"}, E_FAIL},
        {"GetPasswordTitle", {"--missing=GetPasswordTitle:Title"}, VM_E_XML_VALUE},
    };
    // Each case sets its own scenario just before its call.
    for (const Case& c : cases) {
        Scenario(c.scenario);
        Outs outs;
        // The message names the method and its first option, so a failing row can be found.
        EXPECT_EQ(c.result, CallMethod(m_api, c.method, outs)) << c.method << " " << c.scenario.front();
    }
    // Without "hResult" every method fails with E_FAIL.
    for (const char* method : kMethods) {
        const std::string option = std::string("--missing=") + method + ":hResult";
        Scenario({option.c_str()});
        Outs outs;
        EXPECT_EQ(E_FAIL, CallMethod(m_api, method, outs)) << method;
    }
}

TEST_F(ServiceCallTest, OutsOnPartialAnswers)
{
    // "VaultionState" alone: 0 and a file state of 0.
    Scenario({"--missing=GetFileVaultionState:FileVaultionState"});
    Outs outs;
    ASSERT_EQ(S_OK, CallMethod(m_api, "GetFileVaultionState", outs));
    EXPECT_EQ(0u, outs.fileState);
    EXPECT_EQ(0x0Cu, outs.userState);

    // The optional folder members are written even when the call fails.
    Scenario({"--missing=GetFolderVaultionState:VaultionState"});
    outs = Outs();
    ASSERT_EQ(E_FAIL, CallMethod(m_api, "GetFolderVaultionState", outs));
    EXPECT_EQ(0x08u, outs.folderVaultionState);
    EXPECT_EQ(2, outs.folderState);
    // The failed folder call leaves `userState` at its start value while writing the two folder
    // outs.
    EXPECT_EQ(0xAAu, outs.userState);

    // The title and flag are written as soon as "hResult" succeeds.
    Scenario({"--missing=GetPasswordTitle:Title"});
    outs = Outs();
    ASSERT_EQ(VM_E_XML_VALUE, CallMethod(m_api, "GetPasswordTitle", outs));
    // `title` started as "kept", so the empty string shows it was overwritten even though Title
    // was missing.
    EXPECT_EQ(L"", outs.title);
    EXPECT_TRUE(outs.samePassTitle);

    // A failing agent leaves the outs alone.
    Scenario({"--hresult=Login:0x80004005"});
    outs = Outs();
    ASSERT_EQ(E_FAIL, CallMethod(m_api, "Login", outs));
    // A failing hResult returns before `cookie` is written, so it keeps 0xAAAA.
    EXPECT_EQ(0xAAAAu, outs.cookie);
}

TEST_F(ServiceCallTest, ABrokenConnectionIsReopenedOnceWithANewCookie)
{
    Outs outs;
    ASSERT_EQ(S_OK, CallMethod(m_api, "Login", outs));
    // The connection's own cookie, not the login cookie returned in `outs`, identifies the context
    // that is dropped.
    const DWORD firstContext = m_api.GetConnection().GetCookie();
    ASSERT_TRUE(DropAndWaitUntilInactive(firstContext));

    ASSERT_EQ(S_OK, CallMethod(m_api, "GetUserVaultionSettings", outs));
    // A new connection cookie shows that the broken context was replaced before the call.
    EXPECT_NE(firstContext, m_api.GetConnection().GetCookie());
    EXPECT_TRUE(m_api.GetConnection().IsConnected());
    // The first attempt never left: the request went once.
    EXPECT_EQ((std::vector<std::string>{"Login", "GetUserVaultionSettings"}), Methods());
}

TEST_F(ServiceCallTest, ASecondTransportFailureIsReturned)
{
    Outs outs;
    ASSERT_EQ(S_OK, CallMethod(m_api, "Login", outs));
    Scenario({"--no-answer=Logout"});
    // The timeout is lowered only around the call that gets no answer and restored before any
    // check, so later calls in the process keep the old timeout.
    const int previous = SetDefaultXmlRpcTimeout(200);
    const HRESULT hr = CallMethod(m_api, "Logout", outs);
    SetDefaultXmlRpcTimeout(previous);
    // The retry over a new connection also gets no answer, and that second failure comes back as
    // VM_E_AGENT_CALL.
    EXPECT_EQ(VM_E_AGENT_CALL, hr);
    // Sent twice; the old context's one-way close goes on its own connection.
    const std::vector<std::string> methods = Methods();
    // Logout is sent once on the first connection and once on the reopened one.
    EXPECT_EQ(2, std::count(methods.begin(), methods.end(), "Logout"));
}

TEST(VmVaultionproServiceNoListener, ConnectsFailsOnceWithoutRetry)
{
    // The transport runs but nothing listens on the service's pipe.
    vmtest::TestRegistryFolder registry("agent-nolisten");
    const vmtest::ScopedPipeFolder pipes("agent-pipes");
    agenttest::InstallAgentKey();
    // The transport is started in the test itself and shut down at its end.
    ASSERT_EQ(S_OK, GoInitXmlRpcEx(0, "1.0", "5.7.801.0", false));
    {
        CVmVaultionproServiceConnection probe;
        // The probe's failure code is what Login is expected to return unchanged, and it must not
        // be the call-failure code.
        const HRESULT connectFailure = probe.Connect();
        ASSERT_TRUE(FAILED(connectFailure));
        EXPECT_NE(VM_E_AGENT_CALL, connectFailure);

        vmtest::TestLogCapture log;
        CVmVaultionproServiceConnectionApi api;
        DWORD cookie = 0;
        // Login passes on the connect failure as it is, without trying a second connect.
        EXPECT_EQ(connectFailure, api.Login(kLogonId, "", cookie));
        EXPECT_FALSE(api.GetConnection().IsConnected());
        // One detection: one connect, no second attempt.
        const std::string text = log.Take();
        std::size_t detections = 0;
        // Counts each occurrence of the detection line; exactly one shows that Login detected and
        // connected once.
        for (std::size_t at = text.find("DetectVaultionproService() : detected"); at != std::string::npos;
             at = text.find("DetectVaultionproService() : detected", at + 1)) {
            ++detections;
        }
        EXPECT_EQ(1u, detections) << text;
    }
    // Runs after the inner block ends, so the probe, the client and the log capture are gone
    // before the transport shuts down.
    GoShutdownXmlRpc();
}

}  // namespace
