/*
 * Turns document and element trees into bytes on a stream and reads them back, in a backslash
 * form, where special bytes go behind a backslash, and in a standard entity form. Writing walks
 * the tree depth-first with an explicit stack; a failing stream raises CGoXmlException, which each
 * public write call turns into its result. Reading pulls bytes through a window a memory stream
 * may lend, copies long texts in runs, and bounds document size, names, texts, depth and node
 * count by m_limits. Each call runs between BeginRead/EndRead or BeginWrite/EndWrite, which settle
 * the byte count with the optional counter.
 */
#include "ZiVir/rtl/xml/GoXmlParser.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/xml/GoXmlByteCounter.h"
#include "ZiVir/rtl/xml/GoXmlByteSet.h"
#include "ZiVir/rtl/xml/GoXmlDiagStream.h"
#include "ZiVir/rtl/xml/GoXmlFileStream.h"
#include "ZiVir/rtl/xml/GoXmlGrammar.h"
#include "ZiVir/rtl/xml/GoXmlMemStream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <ios>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// The source name under which the parser reports processor faults.
constexpr const char* kSourceName = "GoXmlParser";

// The bytes written behind a backslash; the zero byte ends a text.
const CGoXmlByteSet kEscaped("\\<>\"\t\n\r", true);
// The declaration's reader drops blanks from its values and stops at "="
// and "?" there, so its values escape those too.
const CGoXmlByteSet kDeclarationEscaped("\\<>\"\t\n\r =?", true);

// The bytes that end a run of plain text in an element's text and in an
// attribute's value: those the grammar acts on, and those passed over.
const CGoXmlByteSet kTextStops("<>\\\t\n\r");
const CGoXmlByteSet kValueStops("\"<>\\\t\n\r");
// The entity forms stop at '&' instead of the backslash, matching Classify's entity mode.
const CGoXmlByteSet kEntityTextStops("<>&\t\n\r");
const CGoXmlByteSet kEntityValueStops("\"<>&\t\n\r");

// Reading and writing log one warning at each of these depths without stopping; depth 150 gives
// nothing, 200 one line.
bool IsDepthMark(size_t depth) { return depth == 100 || depth == 200 || depth == 500 || depth == 1000; }

// The character an entity name stands for; 0 for a name it does not know.
char EntityCharacter(const std::string& name)
{
    if (name == "lt") {
        return '<';
    }
    if (name == "gt") {
        return '>';
    }
    if (name == "amp") {
        return '&';
    }
    if (name == "quot") {
        return '"';
    }
    if (name == "apos") {
        return '\'';
    }
    // The reader takes 0 as appending nothing, so an unknown entity such as &foo; vanishes from
    // the text.
    return '\0';
}

}  // namespace

CGoXmlParser::CGoXmlParser() = default;

// ---------------------------------------------------------------- writing

void CGoXmlParser::BeginWrite(CGoXmlStream* stream, CGoXmlByteCounter* counter)
{
    // Each write call starts a fresh count; the counter, when given, gets the total only at
    // EndWrite.
    m_stream = stream;
    m_counter = counter;
    m_bytesWritten = 0;
}

void CGoXmlParser::EndWrite()
{
    // A zero count is not reported, and the reset below keeps a second EndWrite after a throwing
    // Flush from adding the total twice.
    if (m_counter != nullptr && m_bytesWritten != 0) {
        m_counter->AddWritten(m_bytesWritten);
    }
    m_bytesWritten = 0;
    m_stream = nullptr;
    m_counter = nullptr;
}

void CGoXmlParser::WritePiece(const char* data, int length)
{
    // Empty and negative lengths write nothing, so callers may pass empty runs.
    if (length <= 0) {
        return;
    }
    int done = 0;
    const HRESULT hr = m_stream->Write(data, length, &done);
    if (FAILED(hr)) {
        // A stream failure aborts the whole write by exception, carrying the stream's code back to
        // the public call.
        throw CGoXmlException(hr, "");
    }
    // Only the bytes the stream reports as done are counted.
    m_bytesWritten += static_cast<ULONGLONG>(done > 0 ? done : 0);
}

void CGoXmlParser::WriteText(const char* text, int length, bool escape, const CGoXmlByteSet& special)
{
    // Text flagged as not to be escaped goes out byte for byte over its full length, zero bytes
    // and special bytes included.
    if (!escape) {
        WritePiece(text, length);
        return;
    }
    // Up to the first zero byte; runs of plain bytes go in one call, and each
    // special byte goes alone behind a separate backslash.
    const char* p = text;
    const char* end = text + length;
    for (;;) {
        const char* run = p;
        // For a<b the run a is written, then a backslash and '<', then b up to the end, giving
        // a\<b.
        p = special.Find(p, end);
        WritePiece(run, static_cast<int>(p - run));
        // The zero byte is in the set and ends the text; nothing after it is written.
        if (p == end || *p == '\0') {
            return;
        }
        WritePiece("\\", 1);
        WritePiece(p, 1);
        ++p;
    }
}

void CGoXmlParser::WriteIndent(int count)
{
    for (int i = 0; i < count; ++i) {
        // Tabs are among the bytes the reader passes over, so indentation never becomes part of a
        // text.
        const HRESULT hr = m_stream->Write("\t", 1, nullptr);
        if (FAILED(hr)) {
            throw CGoXmlException(hr, "");
        }
    }
}

void CGoXmlParser::WriteAttributes(const CGoXmlTag& tag, const CGoXmlByteSet& special)
{
    for (const CGoXmlAttribute* attribute = tag.GetFirstAttribute(); attribute != nullptr;
         attribute = attribute->GetNext()) {
        WritePiece(" ", 1);
        WritePiece(attribute->Name());
        WritePiece("=\"", 2);
        // Values are escaped with the caller's set, since the declaration needs more bytes escaped
        // than elements do.
        WriteText(attribute->Value().GetText(), attribute->Value().GetLength(), attribute->Value().GetEscape(),
                  special);
        WritePiece("\"", 1);
    }
}

void CGoXmlParser::DoWriteRecursion(const CGoXmlTag* root, bool formatted)
{
    // Depth-first with an explicit stack: each frame is an element whose
    // start tag and text are written and whose children are being written.
    struct Frame {
        const CGoXmlTag* tag;
        const CGoXmlTag* next;  // the next child to write
    };
    // The stack holds the elements whose end tags are still owed; the root is depth 1 and the back
    // frame's depth is the stack size.
    std::vector<Frame> open;

    // Writes the start tag and the text; true when children follow.
    const auto writeStart = [&](const CGoXmlTag* tag, int depth) {
        if (IsDepthMark(static_cast<size_t>(depth))) {
            GoLogWarningText("CGoXmlParser::DoWriteRecursion() callDepth = ", depth);
        }
        const bool hasChildren = tag->GetFirstChild() != nullptr;
        // Formatted output indents each start tag by depth minus one tabs; the reader drops tabs
        // and line ends, so formatting does not change what is read back.
        if (formatted) {
            WriteIndent(depth - 1);
        }
        WritePiece("<", 1);
        WritePiece(tag->Name());
        WriteAttributes(*tag, kEscaped);
        WritePiece(">", 1);
        // Element a with text t and child b at depth 1 is written as <a>, line end, t, line end,
        // tab <b></b>, line end, </a>.
        if (formatted && hasChildren && !tag->Text().IsEmpty()) {
            WritePiece("\n", 1);
            WriteIndent(depth - 1);
        }
        WriteText(tag->Text().GetText(), tag->Text().GetLength(), tag->Text().GetEscape(), kEscaped);
        if (formatted && hasChildren) {
            WritePiece("\n", 1);
        }
        return hasChildren;
    };
    const auto writeEnd = [&](const CGoXmlTag* tag, int depth, bool hadChildren) {
        if (formatted && hadChildren) {
            WritePiece("\n", 1);
            WriteIndent(depth - 1);
        }
        WritePiece("</", 2);
        WritePiece(tag->Name());
        WritePiece(">", 1);
    };

    // A root without children is closed at once with nothing on the stack: with empty text it
    // gives <Xml></Xml>.
    if (!writeStart(root, 1)) {
        writeEnd(root, 1, false);
        return;
    }
    open.push_back({root, root->GetFirstChild()});
    while (!open.empty()) {
        Frame& frame = open.back();
        // The back frame's children are written one level deeper than this.
        const int depth = static_cast<int>(open.size());
        if (frame.next == nullptr) {
            const CGoXmlTag* done = frame.tag;
            open.pop_back();
            writeEnd(done, depth, true);
            continue;
        }
        const CGoXmlTag* child = frame.next;
        // The next child is taken before the push below, which may move the stack and leave frame
        // dangling.
        frame.next = child->GetNextSibling();
        // Siblings after the first start on a new line; the first follows the line end its
        // parent's start tag wrote.
        if (formatted && child != frame.tag->GetFirstChild()) {
            WritePiece("\n", 1);
        }
        if (writeStart(child, depth + 1)) {
            open.push_back({child, child->GetFirstChild()});  // frame is not used after this
        } else {
            writeEnd(child, depth + 1, false);
        }
    }
}

HRESULT CGoXmlParser::WriteXmlDocument(const CGoXmlDocument& document, CGoXmlStream* stream, bool formatted,
                                       CGoXmlByteCounter* counter, CGoCallBackBase* callback)
{
    // A document after Clear has no root and is refused here.
    if (stream == nullptr || document.GetRoot() == nullptr || document.GetDeclaration() == nullptr) {
        return E_FAIL;
    }
    HRESULT hr = S_OK;
    BeginWrite(stream, counter);
    try {
        CGoFaultGuard guard;
        const CGoXmlTag* declaration = document.GetDeclaration();
        WritePiece("<?", 2);
        WritePiece(declaration->Name());
        // The reader needs a blank after the name; attributes bring their own,
        // a declaration read without any (Clear's) needs one written.
        if (declaration->GetFirstAttribute() == nullptr) {
            WritePiece(" ", 1);
        }
        WriteAttributes(*declaration, kDeclarationEscaped);
        WritePiece("?>", 2);
        if (formatted) {
            WritePiece("\n", 1);
        }
        DoWriteRecursion(document.GetRoot(), formatted);
        // The count is settled before the flush, whose result becomes the call's result.
        EndWrite();
        return stream->Flush(callback);
    } catch (const CGoXmlException& e) {
        GoLogErrorText("Exception occured in CGoXmlParser::WriteXmlDocument: hr=", std::hex,
                       static_cast<DWORD>(e.GetCode()), ", ", e.GetMessage());
        hr = e.GetCode();
    } catch (CGoStructuredException& e) {
        // The fault is reported with this source line; the call fails with E_FAIL.
        e.Report(kSourceName, __LINE__);
        hr = E_FAIL;
    } catch (const std::bad_alloc&) {
        // An allocation failure anywhere in the write becomes E_OUTOFMEMORY.
        hr = E_OUTOFMEMORY;
    }
    // Reached only on failure; the stream is not flushed then.
    EndWrite();
    return hr;
}

HRESULT CGoXmlParser::WriteXmlTag(const CGoXmlTag* tag, CGoXmlStream* stream, bool formatted,
                                  CGoXmlByteCounter* counter, CGoCallBackBase* callback)
{
    // Like the document write but for one element tree, without a declaration.
    if (stream == nullptr || tag == nullptr) {
        return E_FAIL;
    }
    HRESULT hr = S_OK;
    BeginWrite(stream, counter);
    try {
        CGoFaultGuard guard;
        DoWriteRecursion(tag, formatted);
        EndWrite();
        return stream->Flush(callback);
    } catch (const CGoXmlException& e) {
        GoLogErrorText("Exception occured in CGoXmlParser::WriteXmlTag: hr=", std::hex, static_cast<DWORD>(e.GetCode()),
                       ", ", e.GetMessage());
        hr = e.GetCode();
    } catch (CGoStructuredException& e) {
        e.Report(kSourceName, __LINE__);
        hr = E_FAIL;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    EndWrite();
    return hr;
}

// Replaces the five XML special characters with their entities and writes every other byte alone,
// so a<b' becomes a&lt;b&apos;; it stops at the first zero byte.
void CGoXmlParser::WriteTextXmlEncoding(const char* text)
{
    for (const char* p = text; *p != '\0'; ++p) {
        switch (*p) {
        case '"': WritePiece("&quot;", 6); break;
        case '&': WritePiece("&amp;", 5); break;
        case '\'': WritePiece("&apos;", 6); break;
        case '<': WritePiece("&lt;", 4); break;
        case '>': WritePiece("&gt;", 4); break;
        default: WritePiece(p, 1); break;
        }
    }
}

HRESULT CGoXmlParser::DoWriteRecursionXmlEncoding(const CGoXmlTag* tag, CGoXmlStream* stream)
{
    // Entity form: no indentation, no backslashes, the texts' escape flags are not consulted, and
    // every element gets a separate end tag even when empty.
    if (stream == nullptr || tag == nullptr) {
        return E_FAIL;
    }
    HRESULT hr = S_OK;
    // This form keeps no counter.
    BeginWrite(stream, nullptr);
    try {
        CGoFaultGuard guard;
        struct Frame {
            const CGoXmlTag* tag;
            const CGoXmlTag* next;
        };
        std::vector<Frame> open;
        const auto writeStart = [&](const CGoXmlTag* element) {
            WritePiece("<", 1);
            WritePiece(element->Name());
            for (const CGoXmlAttribute* attribute = element->GetFirstAttribute(); attribute != nullptr;
                 attribute = attribute->GetNext()) {
                WritePiece(" ", 1);
                WritePiece(attribute->Name());
                WritePiece("=\"", 2);
                WriteTextXmlEncoding(attribute->Value().c_str());
                WritePiece("\"", 1);
            }
            WritePiece(">", 1);
            WriteTextXmlEncoding(element->Text().c_str());
        };
        const auto writeEnd = [&](const CGoXmlTag* element) {
            WritePiece("</", 2);
            WritePiece(element->Name());
            WritePiece(">", 1);
        };
        writeStart(tag);
        // Every element, leaf or not, is pushed, so its end tag comes when its frame runs out of
        // children.
        open.push_back({tag, tag->GetFirstChild()});
        while (!open.empty()) {
            Frame& frame = open.back();
            if (frame.next == nullptr) {
                const CGoXmlTag* done = frame.tag;
                open.pop_back();
                writeEnd(done);
                continue;
            }
            const CGoXmlTag* child = frame.next;
            frame.next = child->GetNextSibling();
            writeStart(child);
            open.push_back({child, child->GetFirstChild()});
        }
    } catch (const CGoXmlException& e) {
        // Unlike the other write calls, a stream failure is not logged here.
        hr = e.GetCode();
    } catch (CGoStructuredException& e) {
        e.Report(kSourceName, __LINE__);
        hr = E_FAIL;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    EndWrite();
    return hr;
}

// ---------------------------------------------------------------- reading

void CGoXmlParser::BeginRead(CGoXmlStream* stream, CGoXmlByteCounter* counter)
{
    // No window is held at the start; the node count and the limit flag are per call.
    m_window = m_windowEnd = m_next = nullptr;
    m_windowLent = false;
    m_stream = stream;
    m_counter = counter;
    m_bytesRead = 0;
    m_nodes = 0;
    m_limitPassed = false;
}

void CGoXmlParser::EndRead()
{
    // Tells the stream how much of a lent window was used and counts it before the total is
    // reported.
    ReturnWindow();
    if (m_counter != nullptr && m_bytesRead != 0) {
        m_counter->AddRead(static_cast<ULONGLONG>(m_bytesRead));
    }
    m_bytesRead = 0;
    m_stream = nullptr;
    m_counter = nullptr;
}

HRESULT CGoXmlParser::ReadIntoNextWindow()
{
    ReturnWindow();
    // With a limit of 1000 and 990 bytes read, a lent buffer of 50 becomes a 10-byte window;
    // asking for more then fails, logging once per read.
    if (m_bytesRead >= m_limits.maxDocumentBytes) {
        if (!m_limitPassed) {
            m_limitPassed = true;
            GoLogErrorText("CGoXmlParser::readChar(): document larger than ", m_limits.maxDocumentBytes, " bytes");
        }
        return E_FAIL;
    }
    const LONGLONG allowed = m_limits.maxDocumentBytes - m_bytesRead;
    const char* held = nullptr;
    int length = 0;
    // A stream holding its bytes in memory lends them, so runs are copied straight from it;
    // otherwise one byte is read into m_readOne.
    m_stream->PeekBuffered(&held, &length);
    if (held != nullptr && length > 0) {
        m_window = held;
        // The lent span is clipped to what the limit still allows; the cast happens only when
        // allowed is below length, so it fits an int.
        m_windowEnd = held + (length < allowed ? length : static_cast<int>(allowed));
        m_windowLent = true;
    } else {
        int done = 0;
        const HRESULT hr = m_stream->Read(&m_readOne, 1, &done);
        if (FAILED(hr)) {
            return hr;
        }
        if (done != 1) {
            return E_FAIL;  // a stream that delivers nothing has no more data
        }
        m_window = &m_readOne;
        m_windowEnd = m_window + 1;
        m_windowLent = false;
    }
    m_next = m_window;
    // The first byte of the new window is delivered at once, and m_next points past it.
    m_readByte = *m_next++;
    return S_OK;
}

void CGoXmlParser::ReturnWindow()
{
    // used includes the byte delivered on refill, so the stream skips exactly the bytes handed
    // out.
    const auto used = static_cast<int>(m_next - m_window);
    if (m_windowLent && used > 0) {
        m_stream->SkipBuffered(used);
    }
    // Bytes read one at a time count towards the limit as well.
    m_bytesRead += used;
    m_window = m_windowEnd = m_next = nullptr;
    m_windowLent = false;
}

bool CGoXmlParser::AppendBounded(CGoXmlString& text, char character, int limit, const char* what)
{
    // With a limit of 4 a fifth byte logs, marks the limit passed and fails the read.
    if (text.GetLength() >= limit) {
        GoLogErrorText("CGoXmlParser: ", what, " longer than ", limit, " bytes");
        m_limitPassed = true;
        return false;
    }
    text.AppendChar(character);
    return true;
}

void CGoXmlParser::AppendRun(CGoXmlString& text, const CGoXmlByteSet& stops, int limit)
{
    // Copies plain bytes from the current position up to the first stop byte or the window end,
    // capped so the text stays within limit; after a cap the next plain byte arrives alone and
    // fails AppendBounded.
    const auto run = static_cast<int>(stops.Find(m_next, m_windowEnd) - m_next);
    const int taken = std::min(run, limit - text.GetLength());
    text.Append(m_next, taken);
    m_next += taken;
}

bool CGoXmlParser::CountNode()
{
    // Elements and attributes share one budget, the declaration's attributes included.
    if (m_nodes >= m_limits.maxNodes) {
        GoLogErrorText("CGoXmlParser: more than ", m_limits.maxNodes, " elements and attributes");
        m_limitPassed = true;
        return false;
    }
    ++m_nodes;
    return true;
}

HRESULT CGoXmlParser::ReadXmlHeader(CGoXmlTag* declaration)
{
    const auto unexpected = [](const char* what) {
        GoLogErrorText("CGoXmlParser::ReadXmlHeader(): unexpected '", what, "'");
        return E_FAIL;
    };
    // For <?xml version="1.0"?> the states run WAIT_FOR_LT, AFTER_LT, NAME (xml passed over),
    // IN_TAG at the blank, ATTR_NAME, AFTER_EQ, ATTR_VALUE, IN_TAG at the closing quote,
    // AFTER_QUESTION, and the '>' ends it.
    goxml::DeclarationState state = goxml::DECL_WAIT_FOR_LT;
    // The attribute being read; the declaration takes it over at its closing quote.
    std::unique_ptr<CGoXmlAttribute> attribute;
    for (;;) {
        HRESULT hr = readChar();
        if (FAILED(hr)) {
            return hr;
        }
        const char c = m_readByte;
        if (goxml::IsSkipped(c)) {
            continue;
        }
        switch (c) {
        case '<':
            if (state != goxml::DECL_WAIT_FOR_LT) {
                return unexpected("<");
            }
            state = goxml::DECL_AFTER_LT;
            break;
        case '?':
            if (state == goxml::DECL_AFTER_LT) {
                state = goxml::DECL_NAME;
            } else if (state == goxml::DECL_IN_TAG) {
                state = goxml::DECL_AFTER_QUESTION;
            } else {
                return unexpected("?");
            }
            break;
        case ' ':
            // Elsewhere, inside a value too, a blank is passed over.
            if (state == goxml::DECL_NAME) {
                state = goxml::DECL_IN_TAG;
            } else if (state == goxml::DECL_ATTR_NAME) {
                state = goxml::DECL_AFTER_ATTR_NAME;
            }
            break;
        case '=':
            if (state != goxml::DECL_ATTR_NAME && state != goxml::DECL_AFTER_ATTR_NAME) {
                return unexpected("=");
            }
            state = goxml::DECL_AFTER_EQ;
            break;
        case '"':
            if (state == goxml::DECL_AFTER_EQ) {
                state = goxml::DECL_ATTR_VALUE;
            } else if (state == goxml::DECL_ATTR_VALUE) {
                if (!CountNode()) {
                    return E_FAIL;
                }
                // Only a complete attribute joins the declaration; one cut short is freed with the
                // unique_ptr.
                declaration->AppendAttribute(attribute.release());
                state = goxml::DECL_IN_TAG;
            } else {
                return unexpected("\"");
            }
            break;
        case '>':
            if (state != goxml::DECL_AFTER_QUESTION) {
                return unexpected(">");
            }
            // Bytes after the '>' are left for the element reader.
            return S_OK;
        case '\\':
            if (state != goxml::DECL_ATTR_VALUE) {
                return unexpected("\\");
            }
            hr = readChar();
            if (FAILED(hr)) {
                GoLogErrorText("CGoXmlParser::ReadXmlHeader(): readChar() failed. (case '\\', state == ATTR_VALUE)");
                return hr;
            }
            // The byte after a backslash is read without the skipping, so even a blank, '=', '?'
            // or line feed is kept.
            if (!AppendBounded(attribute->Value(), m_readByte, m_limits.maxTextLength, "declaration value")) {
                return E_FAIL;
            }
            break;
        // Other bytes in AFTER_LT, NAME and AFTER_EQ are passed over; the declaration's own name
        // is never stored.
        default:
            if (state == goxml::DECL_IN_TAG) {
                attribute = std::make_unique<CGoXmlAttribute>();
                attribute->Name().AppendChar(c);
                state = goxml::DECL_ATTR_NAME;
            } else if (state == goxml::DECL_ATTR_NAME) {
                if (!AppendBounded(attribute->Name(), c, m_limits.maxNameLength, "declaration name")) {
                    return E_FAIL;
                }
            } else if (state == goxml::DECL_ATTR_VALUE) {
                if (!AppendBounded(attribute->Value(), c, m_limits.maxTextLength, "declaration value")) {
                    return E_FAIL;
                }
            } else if (state == goxml::DECL_WAIT_FOR_LT || state == goxml::DECL_AFTER_QUESTION ||
                       state == goxml::DECL_AFTER_ATTR_NAME) {
                GoLogErrorText("CGoXmlParser::ReadXmlHeader(): unexpected '", c, "', state == ", state);
                return E_FAIL;
            }
            break;
        }
    }
}

// The reading of one element with everything inside it: one loop over the
// bytes with an explicit stack of the open elements, so the depth of the
// input costs heap, bounded by the depth limit. Each state of the element
// grammar has its handler. A handler's failure ends the read; the read ends
// with S_OK once the outermost element is complete.
class CGoXmlParser::CElementReader {
public:
    // top owns the outermost element from its start tag on, and later elements join their parents
    // as they start, so the tree in top grows while it is read.
    CElementReader(CGoXmlParser& parser, std::unique_ptr<CGoXmlTag>& top, bool entities)
        : m_parser(parser),
          m_top(top),
          m_entities(entities),
          m_prefix(entities ? "CGoXmlParser::DoReadRecursionXmlEncoding()" : "CGoXmlParser::DoReadRecursion()")
    {}

    HRESULT Read();

private:
    HRESULT OnByte(char c);
    HRESULT OnEntityByte(char c);
    HRESULT OnWaitForTagBegin(goxml::Token token, char c);
    HRESULT OnAfterLt(goxml::Token token, char c);
    HRESULT OnTagName(goxml::Token token, char c);
    HRESULT OnInTag(goxml::Token token, char c);
    HRESULT OnAttrName(goxml::Token token, char c);
    HRESULT OnAfterAttrName(goxml::Token token, char c);
    HRESULT OnAfterEq(goxml::Token token, char c);
    HRESULT OnAttrValue(goxml::Token token, char c);
    // The ">" of a start or end tag.
    HRESULT OnTagEnd();

    HRESULT Unexpected(char c) const;
    bool AppendName(CGoXmlString& name, char c)
    {
        return m_parser.AppendBounded(name, c, m_parser.m_limits.maxNameLength, "name");
    }
    bool AppendText(CGoXmlString& text, char c)
    {
        return m_parser.AppendBounded(text, c, m_parser.m_limits.maxTextLength, "text");
    }
    HRESULT AppendEscaped(CGoXmlString& text, const char* stateName);

    CGoXmlParser& m_parser;
    std::unique_ptr<CGoXmlTag>& m_top;
    const bool m_entities;
    const char* const m_prefix;  // of the log lines
    goxml::ElementState m_state = goxml::WAIT_FOR_TAG_BEGIN;
    std::unique_ptr<CGoXmlTag> m_element;  // the tag being read
    // The attribute being read, owned until its closing quote hands it to m_element.
    std::unique_ptr<CGoXmlAttribute> m_attribute;
    // Set by '/' after '<' (end tag) or later in the tag (self-closing); both are reset at each
    // '<'.
    bool m_endTag = false;
    bool m_selfClosing = false;
    // Stray bytes before the root log only once.
    bool m_warnedStray = false;
    bool m_inEntity = false;
    std::string m_entityName;
    // Non-owning pointers to the elements still open, owned by the tree under m_top; the back one
    // receives text and children.
    std::vector<CGoXmlTag*> m_open;
    // Set when the outermost element ends, so Read stops without reading further.
    bool m_complete = false;
};

HRESULT CGoXmlParser::CElementReader::Read()
{
    const auto& textStops = m_entities ? kEntityTextStops : kTextStops;
    const auto& valueStops = m_entities ? kEntityValueStops : kValueStops;
    for (;;) {
        // Texts and values are taken in runs: large ones are most of a
        // document's bytes.
        if (!m_inEntity && m_state == goxml::WAIT_FOR_TAG_BEGIN && !m_open.empty()) {
            // Runs are taken only outside entities, whose names are built byte by byte, and only
            // while an element is open to receive text.
            m_parser.AppendRun(m_open.back()->Text(), textStops, m_parser.m_limits.maxTextLength);
        } else if (!m_inEntity && m_state == goxml::ATTR_VALUE) {
            m_parser.AppendRun(m_attribute->Value(), valueStops, m_parser.m_limits.maxTextLength);
        }
        if (FAILED(m_parser.readChar())) {
            return E_FAIL;
        }
        const char c = m_parser.m_readByte;
        if (goxml::IsSkipped(c)) {
            continue;
        }
        const HRESULT hr = OnByte(c);
        if (FAILED(hr) || m_complete) {
            return hr;
        }
    }
}

HRESULT CGoXmlParser::CElementReader::OnByte(char c)
{
    // Before the root's '<' every other byte, '&' included, is dropped, and only the first one
    // logs a warning.
    if (m_open.empty() && m_state == goxml::WAIT_FOR_TAG_BEGIN && c != '<') {
        if (!m_warnedStray) {
            m_warnedStray = true;
            GoLogWarningText(m_prefix, " skip stray char, root tag absent");
        }
        return S_OK;
    }
    if (m_inEntity) {
        return OnEntityByte(c);
    }
    const goxml::Token token = goxml::Classify(c, m_entities);
    // Classify yields Ampersand and Semicolon only in the entity form, so these checks never act
    // in the backslash form.
    if (token == goxml::Token::Ampersand) {
        // An entity may start only in text or in a value; elsewhere the read fails without a log
        // line.
        if (m_state != goxml::WAIT_FOR_TAG_BEGIN && m_state != goxml::ATTR_VALUE) {
            return E_FAIL;
        }
        m_inEntity = true;
        m_entityName.clear();
        return S_OK;
    }
    if (token == goxml::Token::Semicolon && m_state != goxml::WAIT_FOR_TAG_BEGIN && m_state != goxml::ATTR_VALUE) {
        return E_FAIL;
    }
    switch (m_state) {
    case goxml::WAIT_FOR_TAG_BEGIN: return OnWaitForTagBegin(token, c);
    case goxml::AFTER_LT: return OnAfterLt(token, c);
    case goxml::TAG_NAME: return OnTagName(token, c);
    case goxml::IN_TAG: return OnInTag(token, c);
    case goxml::ATTR_NAME: return OnAttrName(token, c);
    case goxml::AFTER_ATTR_NAME: return OnAfterAttrName(token, c);
    case goxml::AFTER_EQ: return OnAfterEq(token, c);
    case goxml::ATTR_VALUE: return OnAttrValue(token, c);
    }
    return E_FAIL;
}

HRESULT CGoXmlParser::CElementReader::OnEntityByte(char c)
{
    // For &lt; the name lt maps to '<', which goes into the value or the open element's text.
    if (c == ';') {
        m_inEntity = false;
        const char mapped = EntityCharacter(m_entityName);
        if (mapped == '\0') {
            return S_OK;  // an unknown entity stands for nothing
        }
        // m_open is never empty here in text, since an entity can only start with an element open.
        CGoXmlString& target = m_state == goxml::ATTR_VALUE ? m_attribute->Value() : m_open.back()->Text();
        return AppendText(target, mapped) ? S_OK : E_FAIL;
    }
    if (c == ' ' || c == '/') {
        return S_OK;  // ignored inside an entity name
    }
    if (c == '"' || c == '<' || c == '=' || c == '>' || c == '&') {
        return E_FAIL;
    }
    // Entity names are bounded like names; a longer one fails the read without a log line.
    if (m_entityName.size() >= static_cast<size_t>(m_parser.m_limits.maxNameLength)) {
        return E_FAIL;
    }
    m_entityName.push_back(c);
    return S_OK;
}

HRESULT CGoXmlParser::CElementReader::OnWaitForTagBegin(goxml::Token token, char c)
{
    if (token == goxml::Token::Less) {
        // A fresh tag for each '<': it becomes an element, or is dropped at an end tag's '>'.
        m_element = std::make_unique<CGoXmlTag>();
        m_endTag = false;
        m_selfClosing = false;
        m_state = goxml::AFTER_LT;
        return S_OK;
    }
    if (token == goxml::Token::Greater) {
        return Unexpected(c);
    }
    // Other text bytes, blanks, slashes and quotes included, go into the open element's text.
    if (token == goxml::Token::Backslash) {
        return AppendEscaped(m_open.back()->Text(), "WAIT_FOR_TAG_BEGIN");
    }
    return AppendText(m_open.back()->Text(), c) ? S_OK : E_FAIL;
}

HRESULT CGoXmlParser::CElementReader::OnAfterLt(goxml::Token token, char c)
{
    // Blanks after '<' and after '/' are passed over, so < / a > reads as an end tag.
    if (token == goxml::Token::Blank) {
        return S_OK;
    }
    if (token == goxml::Token::Slash) {
        m_endTag = true;
        return S_OK;
    }
    if (token != goxml::Token::Other) {
        return Unexpected(c);
    }
    if (!AppendName(m_element->Name(), c)) {
        return E_FAIL;
    }
    m_state = goxml::TAG_NAME;
    return S_OK;
}

HRESULT CGoXmlParser::CElementReader::OnTagName(goxml::Token token, char c)
{
    if (token == goxml::Token::Blank) {
        m_state = goxml::IN_TAG;
        return S_OK;
    }
    if (token == goxml::Token::Slash) {
        // A slash in the name or later in the start tag marks it self-closing, as in <a/> or <a
        // b="1"/>; the '>' then completes it.
        m_selfClosing = true;
        return S_OK;
    }
    if (token == goxml::Token::Greater) {
        return OnTagEnd();
    }
    if (token != goxml::Token::Other) {
        return Unexpected(c);
    }
    return AppendName(m_element->Name(), c) ? S_OK : E_FAIL;
}

HRESULT CGoXmlParser::CElementReader::OnInTag(goxml::Token token, char c)
{
    if (token == goxml::Token::Blank) {
        return S_OK;
    }
    if (token == goxml::Token::Slash) {
        m_selfClosing = true;
        return S_OK;
    }
    if (token == goxml::Token::Greater) {
        return OnTagEnd();
    }
    if (token != goxml::Token::Other) {
        return Unexpected(c);
    }
    // An attribute starts with its first byte; a blank ends the name, '=' moves on to the value,
    // and slashes inside the name are dropped.
    m_attribute = std::make_unique<CGoXmlAttribute>();
    m_attribute->Name().AppendChar(c);
    m_state = goxml::ATTR_NAME;
    return S_OK;
}

HRESULT CGoXmlParser::CElementReader::OnAttrName(goxml::Token token, char c)
{
    if (token == goxml::Token::Blank) {
        m_state = goxml::AFTER_ATTR_NAME;
        return S_OK;
    }
    if (token == goxml::Token::Slash) {
        return S_OK;
    }
    if (token == goxml::Token::Equals) {
        m_state = goxml::AFTER_EQ;
        return S_OK;
    }
    if (token != goxml::Token::Other) {
        return Unexpected(c);
    }
    return AppendName(m_attribute->Name(), c) ? S_OK : E_FAIL;
}

HRESULT CGoXmlParser::CElementReader::OnAfterAttrName(goxml::Token token, char c)
{
    if (token == goxml::Token::Equals) {
        m_state = goxml::AFTER_EQ;
        return S_OK;
    }
    // Bytes between name and '=' are dropped, so <t a b="1"> gives attribute a with value 1.
    return IsPassedOver(token) ? S_OK : Unexpected(c);
}

HRESULT CGoXmlParser::CElementReader::OnAfterEq(goxml::Token token, char c)
{
    if (token == goxml::Token::Quote) {
        m_state = goxml::ATTR_VALUE;
        return S_OK;
    }
    // Likewise before the opening quote: a=x"1" gives the value 1.
    return IsPassedOver(token) ? S_OK : Unexpected(c);
}

HRESULT CGoXmlParser::CElementReader::OnAttrValue(goxml::Token token, char c)
{
    if (token == goxml::Token::Quote) {
        // Each attribute costs one node when its value closes.
        if (!m_parser.CountNode()) {
            return E_FAIL;
        }
        m_element->AppendAttribute(m_attribute.release());
        m_state = goxml::IN_TAG;
        return S_OK;
    }
    // A raw '<' or '>' in a value fails the read; both writers escape or encode them.
    if (token == goxml::Token::Less || token == goxml::Token::Greater) {
        return Unexpected(c);
    }
    if (token == goxml::Token::Backslash) {
        return AppendEscaped(m_attribute->Value(), "ATTR_VALUE");
    }
    return AppendText(m_attribute->Value(), c) ? S_OK : E_FAIL;
}

HRESULT CGoXmlParser::CElementReader::OnTagEnd()
{
    // Either way, the next bytes are text of whatever element is then open.
    m_state = goxml::WAIT_FOR_TAG_BEGIN;
    if (m_endTag) {
        // End-tag names are not compared with the open element.
        m_element.reset();
        // An end tag with nothing open can only come before the root, since the read ends when the
        // root closes.
        if (m_open.empty()) {
            GoLogErrorText(m_prefix, ": end tag where an element must begin");
            return E_FAIL;
        }
        m_open.pop_back();
        m_complete = m_open.empty();  // the bytes after the root's end stay unread
        return S_OK;
    }
    // With a limit of 3 and three elements open, the fourth nested start tag fails.
    if (static_cast<int>(m_open.size()) >= m_parser.m_limits.maxDepth) {
        GoLogErrorText(m_prefix, ": elements nested deeper than ", m_parser.m_limits.maxDepth, " levels");
        m_parser.m_limitPassed = true;
        return E_FAIL;
    }
    if (!m_parser.CountNode()) {
        return E_FAIL;
    }
    // The pointer stays valid after the move, since the tag lives on in m_top or in its parent.
    CGoXmlTag* added = m_element.get();
    if (m_open.empty()) {
        m_top = std::move(m_element);
    } else {
        m_open.back()->AppendChild(m_element.release());
    }
    if (m_selfClosing) {
        // A self-closing root completes the read; any other self-closing tag is a leaf and never
        // opened.
        m_complete = m_open.empty();
        return S_OK;
    }
    m_open.push_back(added);
    // Warns when the nesting reaches a marked depth, counted as one more than the open elements.
    if (IsDepthMark(m_open.size() + 1)) {
        GoLogWarningText(m_prefix, " callDepth = ", m_open.size() + 1);
    }
    return S_OK;
}

HRESULT CGoXmlParser::CElementReader::Unexpected(char c) const
{
    // The entity form fails on unexpected bytes without a log line.
    if (!m_entities) {
        GoLogErrorText("CGoXmlParser::DoReadRecursion(): unexpected '", c, "'");
    }
    return E_FAIL;
}

// The byte after a backslash is taken as it is.
HRESULT CGoXmlParser::CElementReader::AppendEscaped(CGoXmlString& text, const char* stateName)
{
    // Read directly, without the skipping in Read, so an escaped tab or line feed is kept.
    const HRESULT read = m_parser.readChar();
    if (FAILED(read)) {
        GoLogErrorText("CGoXmlParser::DoReadRecursion(): readChar() failed. (case '\\', state == ", stateName, ")");
        return read;
    }
    return AppendText(text, m_parser.m_readByte) ? S_OK : E_FAIL;
}

HRESULT CGoXmlParser::ReadElement(std::unique_ptr<CGoXmlTag>& top, bool entities)
{
    // A fresh reader per call, so no state outlives it.
    return CElementReader(*this, top, entities).Read();
}

HRESULT CGoXmlParser::ReadXmlDocument(CGoXmlDocument& document, CGoXmlStream* stream, CGoXmlByteCounter* counter)
{
    HRESULT hr = E_FAIL;
    BeginRead(stream, counter);
    try {
        CGoFaultGuard guard;
        // Clear leaves a declaration without attributes for the header reader and no root, so
        // nothing of the old tree survives.
        document.Clear();
        if (stream != nullptr) {
            hr = ReadXmlHeader(document.GetDeclaration());
            if (FAILED(hr)) {
                GoLogErrorText("CGoXmlParser::ReadXmlDocument(): ReadXmlHeader() failed: hr=0x", std::hex,
                               static_cast<DWORD>(hr));
            } else {
                std::unique_ptr<CGoXmlTag> root;
                hr = ReadElement(root, false);
                // A complete read must also give a root named Xml as GoXmlNameEquals compares it;
                // a document rooted in <a> fails here.
                if (SUCCEEDED(hr) && (!root || !GoXmlNameEquals(root->Name().c_str(), "Xml"))) {
                    hr = E_FAIL;
                } else if (FAILED(hr)) {
                    hr = E_FAIL;
                }
                if (SUCCEEDED(hr)) {
                    document.SetRoot(std::move(root));
                }
            }
        }
    } catch (const CGoXmlException& e) {
        GoLogErrorText("Exception occured in CGoXmlParser::ReadXmlDocument: hr=0x", std::hex,
                       static_cast<DWORD>(e.GetCode()), ", ", e.GetMessage());
        hr = e.GetCode();
    } catch (CGoStructuredException& e) {
        e.Report(kSourceName, __LINE__);
        hr = E_FAIL;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    EndRead();
    // Any result but S_OK, success codes included, fails and resets the document, so the caller
    // never gets a partly read tree.
    if (hr != S_OK) {
        if (SUCCEEDED(hr)) {
            hr = E_FAIL;
        }
        document.Reset();
    }
    return hr;
}

HRESULT CGoXmlParser::ReadXmlTag(CGoXmlTag* parent, CGoXmlStream* stream, CGoXmlByteCounter* counter)
{
    // Reads one element tree without a declaration and appends it to parent only when it is
    // complete.
    if (parent == nullptr || stream == nullptr) {
        return E_FAIL;
    }
    HRESULT hr = E_FAIL;
    BeginRead(stream, counter);
    try {
        CGoFaultGuard guard;
        std::unique_ptr<CGoXmlTag> element;
        hr = ReadElement(element, false);
        if (SUCCEEDED(hr) && element) {
            parent->AppendChild(element.release());
        } else if (SUCCEEDED(hr)) {
            hr = E_FAIL;
        }
    } catch (CGoStructuredException& e) {
        e.Report(kSourceName, __LINE__);
        hr = E_FAIL;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    EndRead();
    return hr;
}

HRESULT CGoXmlParser::DoReadRecursionXmlEncoding(CGoXmlTag* parent, CGoXmlStream* stream)
{
    if (parent == nullptr || stream == nullptr) {
        return E_FAIL;
    }
    HRESULT hr = E_FAIL;
    BeginRead(stream, nullptr);
    try {
        CGoFaultGuard guard;
        std::unique_ptr<CGoXmlTag> element;
        // Entity form: &name; is decoded and the backslash is a plain byte.
        hr = ReadElement(element, true);
        if (SUCCEEDED(hr) && element) {
            parent->AppendChild(element.release());
        } else {
            hr = E_FAIL;
        }
    } catch (CGoStructuredException& e) {
        e.Report(kSourceName, __LINE__);
        hr = E_FAIL;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    EndRead();
    return hr;
}

// ---------------------------------------------------------------- entry points

namespace {

// A failed open makes the header read fail, and the document is then reset.
template <typename Path>
HRESULT ReadDocumentFile(CGoXmlDocument& document, Path path)
{
    return GoGuardedXmlCall(kSourceName, "Exception occured in GoReadXmlDocument(): ", __LINE__, [&] {
        CGoXmlFileStream stream(path, false);
        CGoXmlParser parser;
        return parser.ReadXmlDocument(document, &stream, nullptr);
    });
}

template <typename Path>
HRESULT WriteDocumentFile(const CGoXmlDocument& document, Path path)
{
    // Files are always written formatted, without a counter or flush callback.
    return GoGuardedXmlCall(kSourceName, "Exception occured in GoWriteXmlDocument(): ", __LINE__, [&] {
        CGoXmlFileStream stream(path, true);
        CGoXmlParser parser;
        return parser.WriteXmlDocument(document, &stream, true, nullptr, nullptr);
    });
}

}  // namespace

HRESULT GoReadXmlDocument(CGoXmlDocument& document, const char* path) { return ReadDocumentFile(document, path); }

HRESULT GoReadXmlDocument(CGoXmlDocument& document, const wchar_t* path) { return ReadDocumentFile(document, path); }

HRESULT GoWriteXmlDocument(const CGoXmlDocument& document, const char* path)
{
    return WriteDocumentFile(document, path);
}

HRESULT GoWriteXmlDocument(const CGoXmlDocument& document, const wchar_t* path)
{
    return WriteDocumentFile(document, path);
}

HRESULT GoWriteXmlDocumentToMem(const CGoXmlDocument& document, BYTE** buffer, DWORD* length, bool formatted)
{
    // Outputs are cleared first, so a failure leaves null and zero.
    if (buffer == nullptr || length == nullptr) {
        return E_POINTER;
    }
    *buffer = nullptr;
    *length = 0;
    return GoGuardedXmlCall(kSourceName, nullptr, __LINE__, [&] {
        CGoXmlMemStream stream;
        CGoXmlParser parser;
        const HRESULT hr = parser.WriteXmlDocument(document, &stream, formatted, nullptr, nullptr);
        // On success the caller owns the buffer and frees it with delete[].
        if (SUCCEEDED(hr)) {
            // A DWORD holds at most 0xFFFFFFFF bytes; a larger result is refused.
            if (stream.GetWrittenLength() > 0xFFFFFFFFu) {
                return E_OUTOFMEMORY;
            }
            *length = static_cast<DWORD>(stream.GetWrittenLength());
            *buffer = stream.TakeBuffer();
        }
        return hr;
    });
}

HRESULT GoReadXmlDocumentFromMem(CGoXmlDocument& document, const void* buffer, int length)
{
    return GoGuardedXmlCall(kSourceName, "Exception occured in GoReadXmlDocumentFromMem(): ", __LINE__, [&] {
        // The caller's buffer is read in place and not freed.
        CGoXmlMemStream stream(buffer, length, false);
        CGoXmlParser parser;
        return parser.ReadXmlDocument(document, &stream, nullptr);
    });
}

HRESULT GoWriteXmlDocumentToDiag(const CGoXmlDocument& document)
{
    return GoGuardedXmlCall(kSourceName, "Exception occured in GoWriteXmlDocumentToDiag(): ", __LINE__, [&] {
        // The formatted document goes to the log one line per message.
        CGoXmlDiagStream stream;
        CGoXmlParser parser;
        return parser.WriteXmlDocument(document, &stream, true, nullptr, nullptr);
    });
}

HRESULT GoWriteXmlFileToDiag(const char* path)
{
    // A failed read leaves a new document, which is then logged; neither result is checked and the
    // call returns S_OK.
    CGoXmlDocument document;
    GoReadXmlDocument(document, path);
    GoWriteXmlDocumentToDiag(document);
    return S_OK;
}

HRESULT GoWriteXmlTagToMem(const CGoXmlTag* tag, BYTE** buffer, int* length, bool formatted)
{
    if (buffer == nullptr || length == nullptr) {
        return E_POINTER;
    }
    *buffer = nullptr;
    *length = 0;
    return GoGuardedXmlCall(kSourceName, nullptr, __LINE__, [&] {
        CGoXmlMemStream stream;
        CGoXmlParser parser;
        const HRESULT hr = parser.WriteXmlTag(tag, &stream, formatted, nullptr, nullptr);
        if (SUCCEEDED(hr)) {
            // An int length limits the result to INT_MAX bytes.
            if (stream.GetWrittenLength() > static_cast<size_t>(INT_MAX)) {
                return E_OUTOFMEMORY;
            }
            *length = static_cast<int>(stream.GetWrittenLength());
            *buffer = stream.TakeBuffer();
        }
        return hr;
    });
}

HRESULT GoReadXmlTagFromMem(CGoXmlTag* parent, const void* buffer, int length)
{
    return GoGuardedXmlCall(kSourceName, "Exception occured in GoReadXmlTagFromMem(): ", __LINE__, [&] {
        // The element joins parent only when it was read in full.
        CGoXmlMemStream stream(buffer, length, false);
        CGoXmlParser parser;
        return parser.ReadXmlTag(parent, &stream, nullptr);
    });
}
