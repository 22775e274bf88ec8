// The stand-in agent's encryption service: the class that serves the service
// interface {DDE19C8F-9EAF-423B-B58E-CE4211F5FC78}, answering as the scenario
// options tell; and, for a server in a test's own process, a general API
// whose "CloseClientContext" ends the connection. Each request is recorded
// as one line: the method, a tab and the request's members as unformatted
// XML; the lines are kept in memory and, with --record, appended to a file.
//
// Scenario options (each may be repeated):
//   --record=FILE                 where the requests are written
//   --product=ID:ACTIVE:ALLOWED:CT a "PS" entry of the settings (ACTIVE 0/1)
//   --no-product-settings         settings without "ProductSettings"
//   --hresult=METHOD:CODE         the "code" of the method's "hResult"
//   --no-code=METHOD              "hResult" without "code"
//   --missing=METHOD:MEMBER       leave a member of the answer out
//   --not-logged-in=METHOD:COUNT  the first COUNT calls answer 0x8023011D
//   --no-answer=METHOD            the method is never answered
// CODE is decimal or 0x-hexadecimal.
#pragma once

#include "platform/WinTypes.h"

#include <string>
#include <vector>

// True when the argument is one of the options above (and takes it).
bool ParseAgentServiceOption(const std::string& argument);
// Back to the plain scenario (every call answered with 0), no record.
void ResetAgentServiceScenario();
// Registers the service's class with the class manager (started already).
HRESULT RegisterAgentEncryptionService();
// Registers the recording general API.
HRESULT RegisterAgentGeneralApi();

// The requests recorded so far, in order.
std::vector<std::string> RecordedAgentRequests();
// Whether `count` requests have come within the time-out.
bool WaitForAgentRequests(std::size_t count, int timeoutMs);
// Ends the connection of the last request served (its context's release).
void DropLastAgentConnection();
// Lets the unanswered calls return, so the server can stop.
void ReleaseUnansweredCalls();
