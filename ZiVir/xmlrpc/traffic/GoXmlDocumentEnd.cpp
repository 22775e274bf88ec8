/*
 * Tracks the XML reader's states byte by byte, first for the declaration and then for the root
 * element, so that a caller can tell from partial input when a document is complete or sure to be
 * refused. Feed drives the loop: SkipRun jumps over runs that cannot change state, the escape flag
 * passes the byte after a backslash through, and every other byte goes to the handler of the
 * current phase. OnTagEnd closes each tag, keeping the depth and node count and ending the
 * document when the root closes. All state persists between Feed calls, so input may be split at
 * any byte.
 */
#include "ZiVir/xmlrpc/traffic/GoXmlDocumentEnd.h"

#include "ZiVir/rtl/xml/GoXmlByteSet.h"
#include "ZiVir/rtl/xml/GoXmlGrammar.h"

namespace {

// The bytes that change anything inside a text (outside the root a '<'
// does) or an attribute value; the other bytes of a run are passed over at
// once.
const CGoXmlByteSet kMattersInText("<>\\");
const CGoXmlByteSet kMattersInValue("\"<>\\");

}  // namespace

std::size_t CGoXmlDocumentEnd::SkipRun(const char* bytes, std::size_t count) const
{
    // While an escape is pending, the next byte must reach Feed to clear the flag, and declaration
    // bytes all step the state, so no run is skipped there.
    if (m_escaped || m_phase != Phase::Element) return 0;
    // Text before the root is not skipped here, so that its non-blank bytes still reach Feed and
    // mark the document as started.
    if (m_state == goxml::WAIT_FOR_TAG_BEGIN && m_depth > 0) {
        // Find returns the end pointer when no listed byte is present, so the whole rest is
        // skipped; for "abc<" the run is 3.
        return static_cast<std::size_t>(kMattersInText.Find(bytes, bytes + count) - bytes);
    }
    if (m_state == goxml::ATTR_VALUE) {
        return static_cast<std::size_t>(kMattersInValue.Find(bytes, bytes + count) - bytes);
    }
    return 0;
}

std::size_t CGoXmlDocumentEnd::Feed(const char* bytes, std::size_t count)
{
    std::size_t looked = 0;
    // The loop stops at the deciding byte, so bytes after the document are neither looked at nor
    // counted; after the declaration, feeding "<a/>x" returns 4.
    while (looked < count && !Decided()) {
        const std::size_t run = SkipRun(bytes + looked, count - looked);
        looked += run;
        m_taken += run;
        // The run reached the end of this piece; the state waits for the next Feed.
        if (looked == count) break;
        const char c = bytes[looked++];
        ++m_taken;
        if (m_escaped) {
            m_escaped = false;
            continue;
        }
        // Bytes that goxml::IsSkipped names are counted in Taken but change no state and do not
        // mark Started.
        if (goxml::IsSkipped(c)) continue;
        if (c != ' ') m_started = true;
        const bool accepted = m_phase == Phase::Declaration ? OnDeclarationByte(c) : OnElementByte(c);
        // Failed is final: Decided ends this loop and any later Feed looks at nothing.
        if (!accepted) m_phase = Phase::Failed;
    }
    return looked;
}

// Trace of <?xml version="1.0"?>: '<' and '?' reach the name, the blank opens the tag, "version"
// is an attribute name, '=' and '"' open the value, the closing '"' counts a node, and '?' then
// '>' switch to the element phase.
bool CGoXmlDocumentEnd::OnDeclarationByte(char c)
{
    switch (c) {
    case '<':
        if (m_state != goxml::DECL_WAIT_FOR_LT) return false;
        m_state = goxml::DECL_AFTER_LT;
        return true;
    case '?':
        if (m_state == goxml::DECL_AFTER_LT) {
            m_state = goxml::DECL_NAME;
        } else if (m_state == goxml::DECL_IN_TAG) {
            m_state = goxml::DECL_AFTER_QUESTION;
        } else {
            return false;
        }
        return true;
    // A blank in any other state is accepted without a state change, for example inside a value or
    // before '<'.
    case ' ':
        if (m_state == goxml::DECL_NAME) {
            m_state = goxml::DECL_IN_TAG;
        } else if (m_state == goxml::DECL_ATTR_NAME) {
            m_state = goxml::DECL_AFTER_ATTR_NAME;
        }
        return true;
    case '=':
        if (m_state != goxml::DECL_ATTR_NAME && m_state != goxml::DECL_AFTER_ATTR_NAME) return false;
        m_state = goxml::DECL_AFTER_EQ;
        return true;
    case '"':
        if (m_state == goxml::DECL_AFTER_EQ) {
            m_state = goxml::DECL_ATTR_VALUE;
        } else if (m_state == goxml::DECL_ATTR_VALUE) {
            ++m_nodes;
            m_state = goxml::DECL_IN_TAG;
        } else {
            return false;
        }
        return true;
    case '>':
        if (m_state != goxml::DECL_AFTER_QUESTION) return false;
        m_phase = Phase::Element;
        m_state = goxml::WAIT_FOR_TAG_BEGIN;
        return true;
    case '\\':
        if (m_state != goxml::DECL_ATTR_VALUE) return false;
        m_escaped = true;
        return true;
    // Before '<', after the closing '?' or between an attribute name and '=', any other byte is
    // refused, so a document must begin with the declaration.
    default:
        if (m_state == goxml::DECL_IN_TAG) {
            m_state = goxml::DECL_ATTR_NAME;
        } else if (m_state == goxml::DECL_WAIT_FOR_LT || m_state == goxml::DECL_AFTER_QUESTION ||
                   m_state == goxml::DECL_AFTER_ATTR_NAME) {
            return false;
        }
        return true;
    }
}

bool CGoXmlDocumentEnd::OnElementByte(char c)
{
    // Before the root begins the reader passes over anything but '<'.
    if (m_depth == 0 && m_state == goxml::WAIT_FOR_TAG_BEGIN && c != '<') return true;
    // Anything without a meaning in an element is a name or text byte.
    const goxml::Token token = goxml::Classify(c, false);
    const bool other = token == goxml::Token::Other;
    switch (m_state) {
    case goxml::WAIT_FOR_TAG_BEGIN:
        if (c == '<') {
            m_endTag = false;
            m_selfClosing = false;
            m_state = goxml::AFTER_LT;
        } else if (c == '>') {
            return false;
        } else if (c == '\\') {
            m_escaped = true;
        }
        return true;
    case goxml::AFTER_LT:
        // Blanks may follow '<'; a '/' marks an end tag, as in "</a>".
        if (c == ' ') return true;
        if (c == '/') {
            m_endTag = true;
            return true;
        }
        // The first name byte must be classified as Other; for example "<=" is refused.
        if (!other) return false;
        m_state = goxml::TAG_NAME;
        return true;
    case goxml::TAG_NAME:
    case goxml::IN_TAG:
        if (c == ' ') {
            m_state = goxml::IN_TAG;
            return true;
        }
        if (c == '/') {
            // The flag is read when '>' arrives, so "<a/>" closes as one element.
            m_selfClosing = true;
            return true;
        }
        if (c == '>') return OnTagEnd();
        if (!other) return false;
        if (m_state == goxml::IN_TAG) m_state = goxml::ATTR_NAME;
        return true;
    case goxml::ATTR_NAME:
        if (c == ' ') {
            m_state = goxml::AFTER_ATTR_NAME;
            return true;
        }
        if (c == '=') {
            m_state = goxml::AFTER_EQ;
            return true;
        }
        return c == '/' || other;
    case goxml::AFTER_ATTR_NAME:
        if (c == '=') {
            m_state = goxml::AFTER_EQ;
            return true;
        }
        return IsPassedOver(token);
    case goxml::AFTER_EQ:
        if (c == '"') {
            m_state = goxml::ATTR_VALUE;
            return true;
        }
        return IsPassedOver(token);
    case goxml::ATTR_VALUE:
        if (c == '"') {
            // An attribute counts as a node only when its closing quote arrives.
            ++m_nodes;
            m_state = goxml::IN_TAG;
        } else if (c == '<' || c == '>') {
            return false;
        } else if (c == '\\') {
            m_escaped = true;
        }
        return true;
    default: return false;
    }
}

bool CGoXmlDocumentEnd::OnTagEnd()
{
    m_state = goxml::WAIT_FOR_TAG_BEGIN;
    // Trace of "<a><b/></a>": "<a>" gives one node and depth 1, "<b/>" gives a second node at
    // depth 1, and "</a>" brings depth to 0 and ends the document.
    if (m_endTag) {
        // An end tag with no open element is refused.
        if (m_depth == 0) return false;
        if (--m_depth == 0) m_phase = Phase::Ended;
        return true;
    }
    ++m_nodes;
    if (m_selfClosing) {
        // A self-closing root is a whole document on its own.
        if (m_depth == 0) m_phase = Phase::Ended;
        return true;
    }
    ++m_depth;
    return true;
}
