// IPv4 addresses of the transport's TCP sockets: a host text of digits and
// dots is taken as an address without asking the resolver; any other text
// is a name resolved to its first IPv4 address.
//
// Where it differs: getaddrinfo stands in for gethostbyname, and an empty or
// malformed dotted text is refused (WSAEINVAL) instead of becoming
// 255.255.255.255, the broadcast address inet_addr gives it.
#pragma once

#include "platform/WinTypes.h"

#include <netinet/in.h>

#include <string>

// True when the text holds only decimal digits and dots (the empty text too).
bool GoIsDottedText(const char* host);

// The host's IPv4 address. 0; WSAEINVAL for a malformed dotted text; a name
// the resolver does not know logs "Can't resolve '" + host + "' name." in
// the WINSOCK category and gives WSAHOST_NOT_FOUND, WSATRY_AGAIN or
// WSANO_RECOVERY.
DWORD GoResolveIPv4(const char* host, in_addr* address);

// The dotted text of an address.
std::string GoDottedText(const in_addr& address);
