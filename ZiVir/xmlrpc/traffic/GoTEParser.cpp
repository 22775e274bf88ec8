/*
 * Recognises packet frames one byte at a time. Parse feeds the source's bytes to Step until a
 * frame is complete or the input ends. Step moves between waiting for a frame, reading the opening
 * tag, reading the body and checking a possible closing tag. The body and the partial tag persist
 * between calls, so a frame may arrive split over many reads.
 */
#include "ZiVir/xmlrpc/traffic/GoTEParser.h"

#include "ZiVir/rtl/log/GoLogText.h"

namespace {

constexpr char kOpeningText[] = "<packet>";
constexpr char kClosingText[] = "</packet>";
constexpr LONG kClosingTextLength = sizeof(kClosingText) - 1;

}  // namespace

bool CGoTEParser::Step(BYTE value)
{
    const char c = static_cast<char>(value);
    switch (m_state) {
    case kBetweenFrames:
        if (c != '<') return false;
        m_tag = "<";
        m_state = kOpeningTag;
        return true;
    case kOpeningTag:
        // A second '<' restarts the tag, so "<<packet>" still opens a frame.
        if (c == '<') {
            m_tag = "<";
            return true;
        }
        m_tag += c;
        if (c == '>') {
            if (m_tag != kOpeningText) return false;
            m_body.SetLength(0);
            m_state = kBody;
            return true;
        }
        // A peer must not grow the tag without end: no longer text can
        // still become the opening tag.
        return m_tag.size() < sizeof(kOpeningText) - 1;
    case kClosingTag:
        if (c == '<') {
            m_tag = "<";
            return SUCCEEDED(m_body.Append(value));
        }
        if (FAILED(m_body.Append(value))) return false;
        m_tag += c;
        if (c == '>') {
            if (m_tag == kClosingText) {
                // The closing tag's bytes were appended to the body as they came, so they are cut
                // off here: "ab</packet>" leaves a body of 2 bytes.
                m_body.SetLength(m_body.GetLength() - kClosingTextLength);
                m_error = S_OK;
                m_state = kComplete;
            } else {
                m_tag.clear();
                m_state = kBody;
            }
        }
        return true;
    case kBody:
        if (FAILED(m_body.Append(value))) return false;
        if (c == '<') {
            m_tag = "<";
            m_state = kClosingTag;
        } else if (c == '>') {
            m_tag.clear();
        }
        return true;
    default: return false;
    }
}

HRESULT CGoTEParser::Parse(CGoIOBuff& source)
{
    // A finished frame, or the start state, begins a new search; a frame cut off at the end of the
    // last call carries on.
    if (m_state == kComplete) m_state = kBetweenFrames;
    m_error = S_OK;
    const BYTE* data = source.GetData();
    while (source.GetPosition() < source.GetLength()) {
        const BYTE value = data[source.GetPosition()];
        // The position moves before the byte is checked, so a rejected byte is consumed and the
        // next call starts after it.
        source.SetPosition(source.GetPosition() + 1);
        if (!Step(value)) {
            m_error = E_FAIL;
            GoLogErrorText("CGoTEParser : fake packet ! err = ", m_error);
            m_state = kComplete;
            break;
        }
        if (m_state == kComplete) break;
    }
    return m_error;
}
