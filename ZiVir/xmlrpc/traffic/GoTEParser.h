// Finds packet frames in received bytes: "<packet>", the body, "</packet>".
// There is no length field and no escaping; the closing tag is recognised by
// its characters, so a body may hold "<" and ">" but not "</packet>". The
// parser works byte by byte from the source's position and stops after a
// whole frame, leaving the rest for the next call. Anything else before a
// frame is a fake packet.
#pragma once

#include "ZiVir/xmlrpc/base/GoIOBuff.h"
#include "platform/WinTypes.h"

#include <string>

class CGoTEParser {
public:
    enum State : LONG {
        kBetweenFrames = 0,
        kOpeningTag = 1,
        kClosingTag = 2,  // a "<" inside the body: maybe the closing tag
        kBody = 3,
        kComplete = 4,
    };

    CGoTEParser() = default;
    CGoTEParser(const CGoTEParser&) = delete;
    CGoTEParser& operator=(const CGoTEParser&) = delete;

    // Parses from source until a frame is complete or the bytes run out. 0,
    // or E_FAIL (logged "fake packet", state kComplete) for bytes that are
    // no frame or a body over the buffer's limit.
    HRESULT Parse(CGoIOBuff& source);
    LONG GetState() const { return m_state; }
    HRESULT GetError() const { return m_error; }
    CGoIOBuff& GetBody() { return m_body; }

private:
    // One byte; false when it makes the input a fake packet.
    bool Step(BYTE value);

    LONG m_state = kComplete;
    HRESULT m_error = S_OK;
    CGoIOBuff m_body;
    std::string m_tag;
};
