// What the agent client's tests share: a registry and a pipe folder of the
// test's own, the agent's key, and the stand-in agent's encryption service
// served in the test's process on the service's pipe. The client then finds
// the transport running, so its managers start and stop nothing.
#pragma once

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"
#include "platform/WinTypes.h"
#include "tests/support/TestPipeFolder.h"
#include "tests/support/TestRegistryFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace agenttest {

// The agent's "Parameters" key; with a port value of the given bytes
// (a DWORD of 4 bytes unless said otherwise).
void InstallAgentKey(std::optional<std::vector<BYTE>> agentPort = std::nullopt);
// Takes the agent's service key away, as an uninstall does; the registry's result.
LONG RemoveAgentKey();
std::vector<BYTE> DwordBytes(DWORD value);

class AgentServiceTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the stand-in's scenario by these options.
    void Scenario(const std::vector<const char*>& options);
    // The recorded requests: "METHOD\tMEMBERS".
    std::vector<std::string> Requests() const;
    // Whether that many requests have come within 5 s.
    bool WaitForRequests(std::size_t count) const;
    // Only the methods of the recorded requests.
    std::vector<std::string> Methods() const;
    // Waits (5 s at most) until the client context of the cookie has
    // reported itself broken, after the stand-in ended its connection.
    bool DropAndWaitUntilInactive(DWORD cookie);

    CGoRefPtr<CGoXmlRpcManager> m_manager;

private:
    vmtest::TestRegistryFolder m_registry{"agent-client"};
    vmtest::ScopedPipeFolder m_pipes{"agent-pipes"};
    int m_reconnectDelay = 0;
};

}  // namespace agenttest
