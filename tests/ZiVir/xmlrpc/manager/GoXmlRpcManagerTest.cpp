// covers CGoXmlRpcManager's settings and state word, the choice of traffic
// method and GoXmlReadStringList
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"

#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/xmlrpc/base/GoXmlReadStringList.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

TEST(GoXmlRpcManager, InitializeKeepsTheSettingsAndTheHostName)
{
    auto manager = CGoRefPtr<CGoXmlRpcManager>::Adopt(new CGoXmlRpcManager);
    EXPECT_EQ(S_OK, manager->Initialize(-1, 0x00050002, "1.0", "5.7.801.0", true));
    EXPECT_EQ(0x00050002u, manager->GetState());
    EXPECT_EQ("1.0", manager->GetProtocolVersion());
    EXPECT_EQ("5.7.801.0", manager->GetProductVersion());
    EXPECT_TRUE(manager->GetChooseEncryption());
    char host[1024] = {};
    // The buffer is zeroed and gethostname may use only size minus one bytes, so the name always
    // ends in a null.
    ASSERT_EQ(0, gethostname(host, sizeof(host) - 1));
    EXPECT_EQ(host, manager->GetHostName());
    EXPECT_FALSE(manager->IsSSLEnabled());
    EXPECT_EQ(nullptr, manager->GetReactor());
    // A manager that was never given a reactor has no SSL and no reactor, and asking it to set up
    // a client connection with null arguments gives S_FALSE, not a failure.
    EXPECT_EQ(S_FALSE, manager->SetupClientConnection(nullptr, nullptr, nullptr));
}

// The state word keeps the suspend reason in its high 16 bits, beside two low flag bits: 1 for a
// suspended server and 2 for suspended listening. For example, SuspendServer(7) gives 0x00070001,
// and SuspendListening then adds 0x2, giving 0x00070003.
TEST(GoXmlRpcManager, TheStateWordKeepsItsBitsApart)
{
    auto manager = CGoRefPtr<CGoXmlRpcManager>::Adopt(new CGoXmlRpcManager);
    manager->SuspendServer(7);
    EXPECT_EQ(0x00070001u, manager->GetState());
    manager->SuspendListening();
    EXPECT_EQ(0x00070003u, manager->GetState());
    manager->SuspendServer(2);  // the last reason counts
    EXPECT_EQ(0x00020003u, manager->GetState());
    manager->ResumeServer();
    // ResumeServer clears both the reason and bit 1, so only the listening flag is left.
    // ResumeListening then clears that flag and brings the word to zero.
    EXPECT_EQ(XMLRPC_LISTENER_SUSPENDED, manager->GetState());
    manager->ResumeListening();
    EXPECT_EQ(0u, manager->GetState());
}

TEST(GoXmlRpcManager, SignalsReachTheEventHandler)
{
    struct Handler : CGoXmlRpcEventHandler {
        void OnSignalSet(DWORD value) override { set.push_back(value); }
        void OnSignalCleared(DWORD value) override { cleared.push_back(value); }
        HRESULT OnNotify(XMLRPCNOTIFYINFO*) override { return S_OK; }
        std::vector<DWORD> set;
        std::vector<DWORD> cleared;
    };
    auto manager = CGoRefPtr<CGoXmlRpcManager>::Adopt(new CGoXmlRpcManager);
    // With no handler set, a signal gives E_FAIL. The true or false flag decides whether the value
    // goes to OnSignalSet or to OnSignalCleared.
    EXPECT_EQ(E_FAIL, manager->SignalEventHandler(1, true));
    auto handler = CGoRefPtr<Handler>::Adopt(new Handler);
    manager->SetEventHandler(handler.Get());
    EXPECT_EQ(S_OK, manager->SignalEventHandler(5, true));
    EXPECT_EQ(S_OK, manager->SignalEventHandler(6, false));
    EXPECT_EQ(std::vector<DWORD>{5}, handler->set);
    EXPECT_EQ(std::vector<DWORD>{6}, handler->cleared);
    manager->Shutdown(nullptr);  // lets the handler go
    // A count of one means Shutdown let go of the manager's reference, so only the test's own
    // reference is left.
    EXPECT_EQ(1, handler->GetRefCount());
}

// Each case gives both sides' offered methods, then the pipe, SSL and fallback flags. The expected
// results are: the highest method both sides offer; 0 when they share none; 4 first when SSL is
// allowed and the link is not a pipe; -1 when 4 is missing and there is no fallback.
TEST(GoChooseTrafficMethod, TheHighestCommonMethodWinsTlsFirstWhereAllowed)
{
    struct Case {
        const char* name;
        std::vector<LONG> own;
        std::vector<LONG> peer;
        bool pipe;
        bool ssl;
        bool fallback;
        LONG chosen;
    } cases[] = {
        {"highest common", {1, 2, 3}, {1, 2}, false, false, false, 2},
        {"peer's order does not matter", {1, 2, 3}, {3, 1}, false, false, false, 3},
        {"nothing common", {1, 2, 3}, {5}, false, false, false, 0},
        {"peer offers nothing", {1, 2, 3}, {}, false, false, false, 0},
        {"TLS offered by both", {1, 2, 3, 4}, {1, 4}, false, true, false, 4},
        {"TLS missing, no fallback", {1, 2, 3, 4}, {1, 2, 3}, false, true, false, -1},
        {"TLS missing, fallback", {1, 2, 3, 4}, {1, 2, 3}, false, true, true, 3},
        {"TLS on a pipe", {1, 2, 3, 4}, {1, 2, 3, 4}, true, true, false, 3},
        {"TLS not allowed", {1, 2, 3, 4}, {4, 2}, false, false, false, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.chosen, GoChooseTrafficMethod(c.own, c.peer, c.pipe, c.ssl, c.fallback)) << c.name;
    }

    // The manager offers what the registry holds: 1, 2 and 3.
    GoGetTrafficEncryptionManager().Init();
    auto manager = CGoRefPtr<CGoXmlRpcManager>::Adopt(new CGoXmlRpcManager);
    // The manager's own list comes from the registry, so 4 is never chosen here even when the peer
    // offers it. After Reset the registry is empty, and every choice gives 0.
    EXPECT_EQ(3, manager->ChooseTrafficEncryption({1, 2, 3, 4}, false));
    EXPECT_EQ(2, manager->ChooseTrafficEncryption({2, 4}, true));
    GoGetTrafficEncryptionManager().Reset();
    EXPECT_EQ(0, manager->ChooseTrafficEncryption({1, 2, 3}, false));
}

// Parent children in order: a SSLHashes list holding aa and bb, then hash cc, Hash dd, Stop, and
// Hash ee. Names match without regard to case.
TEST(GoXmlReadStringList, AListOrARunOfItems)
{
    CGoXmlDocument document;
    CGoXmlTag* parent = document.GetBody();
    CGoXmlTag* list = parent->AddChild("SSLHashes");
    list->AddChild("Hash")->Text().Assign("aa");
    list->AddChild("Other")->Text().Assign("bb");
    // The ee item comes after Stop, so no run reaches it. This shows that a run ends at the first
    // child with another name.
    parent->AddChild("hash")->Text().Assign("cc");
    parent->AddChild("Hash")->Text().Assign("dd");
    parent->AddChild("Stop");
    parent->AddChild("Hash")->Text().Assign("ee");

    struct Case {
        const char* name;
        const char* listName;
        const char* itemName;
        std::vector<std::string> texts;
    } cases[] = {
        {"every child of the list", "sslhashes", "ignored", {"aa", "bb"}},
        {"the run of items up to another name", "", "HASH", {"cc", "dd"}},
        {"a null list name", nullptr, "Hash", {"cc", "dd"}},
        {"a missing list", "Missing", "Hash", {}},
        {"a missing item", "", "Missing", {}},
    };
    for (const Case& c : cases) {
        // The vector starts out holding a leftover entry, so each case also checks that the
        // function clears it first. A missing list or item still returns true, with nothing in the
        // vector.
        std::vector<std::string> texts{"left over"};
        EXPECT_TRUE(GoXmlReadStringList(parent, c.listName, c.itemName, texts));
        EXPECT_EQ(c.texts, texts) << c.name;
    }
}

}  // namespace
