/*
 * Checks CGoConnectionInfo's defaults, what its two constructors store, and copy assignment. It
 * also checks its XML form: WriteXml writes seven children in a fixed order. ReadXml reads them
 * back, keeps fields outside that form as they were, and resets fields whose child is missing.
 */
#include "ZiVir/xmlrpc/base/GoConnectionInfo.h"

#include "ZiVir/rtl/xml/GoXmlTag.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Lists the element's children as (name, text) pairs in document order, so one EXPECT_EQ checks
// both the order and the values.
std::vector<std::pair<std::string, std::string>> Children(const CGoXmlTag& element)
{
    std::vector<std::pair<std::string, std::string>> children;
    for (CGoXmlTag* child = element.GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        children.emplace_back(child->Name().c_str(), child->Text().c_str());
    }
    return children;
}

TEST(GoConnectionInfo, DefaultsAndConstructors)
{
    const CGoConnectionInfo empty;
    EXPECT_EQ("", empty.m_Address);
    EXPECT_EQ(L"", empty.m_HostName);
    EXPECT_EQ(-1, empty.m_Port);
    EXPECT_EQ("", empty.m_UserName);
    EXPECT_EQ(0, empty.m_UserZone);
    EXPECT_EQ(0, empty.m_Network);
    EXPECT_EQ(kGoStreamTypeSocket, empty.m_StreamType);
    EXPECT_EQ(0, empty.m_Timeout);
    EXPECT_TRUE(empty.m_CheckVersion);
    EXPECT_EQ(4, empty.m_OpenAttempts);
    EXPECT_EQ(5, empty.m_Backlog);

    // The agent connection as the encryption layer builds it.
    CGoConnectionInfo agent("VaultionMobile", "localhost", 1, 1, 0, true, 0, 0);
    // In the eight-argument form the host name stays empty and the backlog keeps its default of 5.
    EXPECT_EQ("VaultionMobile", agent.m_UserName);
    EXPECT_EQ("localhost", agent.m_Address);
    EXPECT_EQ(L"", agent.m_HostName);
    EXPECT_EQ(1, agent.m_Port);
    EXPECT_EQ(1, agent.m_OpenAttempts);
    EXPECT_EQ(kGoStreamTypeSocket, agent.m_StreamType);
    EXPECT_EQ(5, agent.m_Backlog);

    // The nine-argument form also takes the wide host name, the timeout, the version-check flag,
    // the network and the user zone; the expectations show network 3 comes before user zone 4.
    const CGoConnectionInfo socket("u", "10.0.0.1", L"host", 65535, 2, 5000, false, 3, 4);
    EXPECT_EQ(L"host", socket.m_HostName);
    EXPECT_EQ(65535, socket.m_Port);  // the port is taken unsigned
    EXPECT_EQ(5000, socket.m_Timeout);
    EXPECT_FALSE(socket.m_CheckVersion);
    EXPECT_EQ(3, socket.m_Network);
    EXPECT_EQ(4, socket.m_UserZone);
    // Assigning into a default record has to carry over the fields that the XML form leaves out as
    // well, such as m_OpenAttempts.
    CGoConnectionInfo copy;
    copy = socket;
    EXPECT_EQ(socket.m_HostName, copy.m_HostName);
    EXPECT_EQ(socket.m_Timeout, copy.m_Timeout);
    EXPECT_EQ(socket.m_OpenAttempts, copy.m_OpenAttempts);
}

TEST(GoConnectionInfo, XmlFormHasSevenFieldsInOrderAndReadsBack)
{
    // Only the user name and address are set, so the other five children hold defaults: port "-1",
    // network and user zone "0", and stream type "0" for a socket.
    CGoConnectionInfo record;
    record.m_UserName = "u";
    record.m_Address = "a";
    CGoXmlTag element("Record");
    EXPECT_EQ(S_OK, record.WriteXml(&element));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"UserName", "u"}, {"Address", "a"},  {"HostName", ""},    {"Port", "-1"},
        {"Network", "0"},  {"UserZone", "0"}, {"StreamType", "0"},
    };
    // Comparing the whole list also shows that Timeout, CheckVersion, OpenAttempts and Backlog are
    // not written.
    EXPECT_EQ(expected, Children(element));

    // A wide host name with a non-ASCII letter checks that it comes back unchanged through the
    // written text.
    CGoConnectionInfo pipe("user", "\\\\.\\pipe\\ZivovEzir", L"H\u00f6st", 1, 1, 750, false, 2, 3);
    pipe.m_StreamType = kGoStreamTypePipe;
    CGoXmlTag written("Record");
    pipe.WriteXml(&written);
    CGoConnectionInfo read;
    read.m_Timeout = 99;
    EXPECT_EQ(S_OK, read.ReadXml(&written));
    EXPECT_EQ(pipe.m_UserName, read.m_UserName);
    EXPECT_EQ(pipe.m_Address, read.m_Address);
    EXPECT_EQ(pipe.m_HostName, read.m_HostName);
    EXPECT_EQ(1, read.m_Port);
    EXPECT_EQ(2, read.m_Network);
    EXPECT_EQ(3, read.m_UserZone);
    EXPECT_EQ(kGoStreamTypePipe, read.m_StreamType);
    EXPECT_EQ(99, read.m_Timeout);  // not part of the XML form
    // pipe had the check switched off, but the flag is not written, so read keeps its own value.
    EXPECT_TRUE(read.m_CheckVersion);

    // Missing children read as "" and 0, whatever the record held.
    CGoXmlTag sparse("Record");
    sparse.AddChild("Address")->Text().Assign("only");
    EXPECT_EQ(S_OK, read.ReadXml(&sparse));
    EXPECT_EQ("only", read.m_Address);
    EXPECT_EQ("", read.m_UserName);
    EXPECT_EQ(L"", read.m_HostName);
    // A missing Port reads as 0, not the default -1.
    EXPECT_EQ(0, read.m_Port);
    EXPECT_EQ(0, read.m_StreamType);
}

}  // namespace
