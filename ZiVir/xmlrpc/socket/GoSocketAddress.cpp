/*
 * Turns host text into an IPv4 address and back. Text of only digits and dots goes straight to
 * inet_pton; any other text goes through getaddrinfo, limited to IPv4 stream results, and the
 * first result is taken. Resolver failures become Winsock codes.
 */
#include "ZiVir/xmlrpc/socket/GoSocketAddress.h"

#include "ZiVir/rtl/log/GoLogText.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

namespace {

// The log category of socket messages.

DWORD ResolverError(int eai)
{
    // Only EAI_AGAIN is reported as worth a retry; an unknown name becomes host-not-found, and
    // every other resolver code becomes no-recovery.
    switch (eai) {
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
        return WSAHOST_NOT_FOUND;
    default: return WSANO_RECOVERY;
    }
}

struct AddrInfoFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

}  // namespace

// An empty string skips the loop and counts as dotted, so GoResolveIPv4 hands it to inet_pton,
// which refuses it with WSAEINVAL.
bool GoIsDottedText(const char* host)
{
    for (const char* c = host; *c != '\0'; ++c) {
        if ((*c < '0' || *c > '9') && *c != '.') return false;
    }
    return true;
}

DWORD GoResolveIPv4(const char* host, in_addr* address)
{
    if (host == nullptr || address == nullptr) return WSAEINVAL;
    if (GoIsDottedText(host)) {
        // Passing the digit check is not enough: "10.0.0" has only three parts, inet_pton does not
        // return 1, and the result is WSAEINVAL.
        return inet_pton(AF_INET, host, address) == 1 ? 0 : WSAEINVAL;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int eai = getaddrinfo(host, nullptr, &hints, &found);
    // Frees the result list on every return path below; on failure found stays null and nothing is
    // freed.
    std::unique_ptr<addrinfo, AddrInfoFree> list(found);
    if (eai != 0 || found == nullptr || found->ai_addr == nullptr) {
        GoLogMessageText(GoLogCategoryWinsock, "Can't resolve '", host, "' name.");
        // A call that reports success but yields no address is still treated as an unknown host.
        return eai != 0 ? ResolverError(eai) : WSAHOST_NOT_FOUND;
    }
    sockaddr_in first{};
    // The family was fixed to AF_INET, so the first address is a sockaddr_in; it is copied out
    // rather than cast in place.
    std::memcpy(&first, found->ai_addr, sizeof first);
    *address = first.sin_addr;
    return 0;
}

std::string GoDottedText(const in_addr& address)
{
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address, text, sizeof text) == nullptr) return {};
    return text;
}
