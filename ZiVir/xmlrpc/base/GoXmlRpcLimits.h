// What one connection may make the transport hold: a frame's body once its
// traffic method has undone it, and one received document's bytes, elements
// and attributes. The documents the system sends stay far below (the agent's
// largest are a few KB); a peer that passes a limit is refused with a log
// line and its connection ends, so that a small compressed frame or a
// document of many small elements cannot cost a connection hundreds of MB.
#pragma once

#include "ZiVir/rtl/xml/GoXmlParser.h"
#include "platform/WinTypes.h"

// Bytes of one frame's body after the traffic method.
constexpr LONG kGoMaxFrameBytes = 1024 * 1024;
// Bytes of one received document.
constexpr LONGLONG kGoMaxDocumentBytes = 2 * 1024 * 1024;
// Elements and attributes of one received document.
constexpr int kGoMaxDocumentNodes = 16 * 1024;

// The XML reader's bounds for a document from a peer.
inline CGoXmlReadLimits GoXmlRpcReadLimits()
{
    CGoXmlReadLimits limits;
    limits.maxTextLength = static_cast<int>(kGoMaxDocumentBytes);
    limits.maxNodes = kGoMaxDocumentNodes;
    limits.maxDocumentBytes = kGoMaxDocumentBytes;
    return limits;
}
