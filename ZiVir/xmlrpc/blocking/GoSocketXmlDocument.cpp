/*
 * Reads or writes one whole document per call over a blocking socket, by wrapping the socket in an
 * XML stream and running the XML parser on it. Each call runs inside GoGuardedXmlCall, which
 * reports under the given text and line.
 */
#include "ZiVir/xmlrpc/blocking/GoSocketXmlDocument.h"

#include "ZiVir/rtl/xml/GoXmlParser.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcLimits.h"
#include "ZiVir/xmlrpc/blocking/GoXmlSocketStream.h"

namespace {
constexpr const char* kDocumentSource = "GoXmlParser";
}

HRESULT GoReadXmlDocument(CGoXmlDocument& document, CGoSocket* socket, int timeoutMs, CGoXmlByteCounter* counter)
{
    return GoGuardedXmlCall(kDocumentSource, "Exception occured in GoReadXmlDocument(pSocket): ", __LINE__, [&] {
        CGoXmlSocketStream stream(socket, timeoutMs, false);
        CGoXmlParser parser;
        // Reads from a peer are bounded by the transport's limits, so an oversized document, or
        // one with too many nodes, fails instead of growing without end.
        parser.SetReadLimits(GoXmlRpcReadLimits());
        return parser.ReadXmlDocument(document, &stream, counter);
    });
}

HRESULT GoWriteXmlDocument(const CGoXmlDocument& document, CGoSocket* socket, int timeoutMs, CGoXmlByteCounter* counter)
{
    if (socket == nullptr) return E_FAIL;
    return GoGuardedXmlCall(kDocumentSource, "Exception occured in GoWriteXmlDocument(pSocket): ", __LINE__, [&] {
        CGoXmlSocketStream stream(socket, timeoutMs, true);
        CGoXmlParser parser;
        // The false argument asks for unformatted output, and no second counter is given.
        return parser.WriteXmlDocument(document, &stream, false, counter, nullptr);
    });
}
