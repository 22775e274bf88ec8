/*
 * Reads and writes the library's XML dialect over CGoXmlStream objects. Writing walks a tag tree
 * depth-first with an explicit stack, sending each piece through WritePiece, which throws
 * CGoXmlException when the stream fails. Each public Write turns that, a processor fault or
 * bad_alloc into an HRESULT. Reading pulls one byte at a time through readChar under the
 * document-size, node, name, text and depth limits in m_limits: ReadXmlHeader parses the <?...?>
 * declaration and ReadElement the element tree. BeginRead/EndRead or BeginWrite/EndWrite bracket
 * every operation, setting the stream and counter and passing the byte count on. The free
 * functions at the end build one stream and one parser per call.
 */
#include "ZiVir/rtl/GoXmlParser.h"

#include "ZiVir/rtl/GoLogText.h"
#include "ZiVir/rtl/GoXmlByteCounter.h"
#include "ZiVir/rtl/GoXmlDiagStream.h"
#include "ZiVir/rtl/GoXmlFileStream.h"
#include "ZiVir/rtl/GoXmlMemStream.h"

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

// ReadElement's states: between tags, after '<', in the tag name, between attributes, in an
// attribute name, after it, after '=', and inside a quoted value.
enum ElementState {
    WAIT_FOR_TAG_BEGIN,
    AFTER_LT,
    TAG_NAME,
    IN_TAG,
    ATTR_NAME,
    AFTER_ATTR_NAME,
    AFTER_EQ,
    ATTR_VALUE,
};

// Tab, LF and CR are dropped before the grammar sees them, even inside text and values. This is
// why m_escape puts a backslash before them: the byte after a backslash is read raw.
bool IsSkipped(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Depths at which reader and writer log a warning. Only maxDepth on reading actually limits
// nesting.
bool IsDepthMark(size_t depth) { return depth == 100 || depth == 200 || depth == 500 || depth == 1000; }

// What one byte means to the element grammar.
enum class Token { Blank, Quote, Slash, Less, Equals, Greater, Backslash, Ampersand, Semicolon, Other };

// With entities on, '&' and ';' take their roles and backslash is an ordinary byte. With entities
// off, backslash escapes and '&' and ';' are ordinary.
Token Classify(char c, bool entities)
{
    switch (c) {
    case ' ': return Token::Blank;
    case '"': return Token::Quote;
    case '/': return Token::Slash;
    case '<': return Token::Less;
    case '=': return Token::Equals;
    case '>': return Token::Greater;
    case '\\': return entities ? Token::Other : Token::Backslash;
    case '&': return entities ? Token::Ampersand : Token::Other;
    case ';': return entities ? Token::Semicolon : Token::Other;
    default: return Token::Other;
    }
}

// Between an attribute's name and its value these bytes are passed over.
bool IsPassedOver(Token token) { return token == Token::Blank || token == Token::Slash || token == Token::Other; }

// The character an entity name stands for; 0 for a name it does not know.
char EntityCharacter(const std::string& name)
{
    // Only the five predefined XML entities are known. Any other name gives 0, and the reader then
    // appends nothing.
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
    return '\0';
}

}  // namespace

CGoXmlParser::CGoXmlParser()
{
    // m_escape marks the bytes WriteText puts behind a backslash: backslash itself, the three
    // markup bytes and the three bytes the reader drops. m_entity marks the five bytes that have
    // entities.
    for (unsigned char c : {'\\', '<', '>', '"', '\t', '\n', '\r'}) {
        m_escape[c] = true;
    }
    for (unsigned char c : {'&', '<', '>', '"', '\''}) {
        m_entity[c] = true;
    }
}

// ---------------------------------------------------------------- writing

void CGoXmlParser::BeginWrite(CGoXmlStream* stream, CGoXmlByteCounter* counter)
{
    // Held only until EndWrite, which clears them again.
    m_stream = stream;
    m_counter = counter;
    m_bytesWritten = 0;
}

void CGoXmlParser::EndWrite()
{
    // Every Write path calls EndWrite, so the counter hears of the bytes once per operation, also
    // after a failure.
    if (m_counter != nullptr && m_bytesWritten != 0) {
        m_counter->AddWritten(m_bytesWritten);
    }
    m_bytesWritten = 0;
    m_stream = nullptr;
    m_counter = nullptr;
}

void CGoXmlParser::WritePiece(const char* data, int length)
{
    if (length <= 0) {
        return;
    }
    int done = 0;
    const HRESULT hr = m_stream->Write(data, length, &done);
    if (FAILED(hr)) {
        // The exception unwinds to the calling Write function's catch, whose result becomes its
        // code.
        throw CGoXmlException(hr, "");
    }
    // A partial write counts only the bytes the stream reports done, and a negative count adds
    // nothing.
    m_bytesWritten += static_cast<ULONGLONG>(done > 0 ? done : 0);
}

void CGoXmlParser::WriteText(const char* text, int length, bool escape)
{
    if (!escape) {
        WritePiece(text, length);
        return;
    }
    // Up to the first zero byte; runs of plain bytes go in one call, and each
    // special byte goes alone behind a separate backslash.
    const char* run = text;
    // Example: "a<b" goes out as "a", "\", "<", "b", which the reader takes back as a<b.
    const char* p = text;
    const char* end = text + length;
    // length bounds the scan, and a zero byte before that ends the text early.
    for (; p < end && *p != '\0'; ++p) {
        if (m_escape[static_cast<unsigned char>(*p)]) {
            WritePiece(run, static_cast<int>(p - run));
            WritePiece("\\", 1);
            WritePiece(p, 1);
            run = p + 1;
        }
    }
    WritePiece(run, static_cast<int>(p - run));
}

void CGoXmlParser::WriteIndent(int count)
{
    for (int i = 0; i < count; ++i) {
        // Tabs go straight to the stream, one call each.
        const HRESULT hr = m_stream->Write("\t", 1, nullptr);
        if (FAILED(hr)) {
            throw CGoXmlException(hr, "");
        }
    }
}

void CGoXmlParser::WriteAttributes(const CGoXmlTag& tag)
{
    for (const CGoXmlAttribute* attribute = tag.GetFirstAttribute(); attribute != nullptr;
         attribute = attribute->GetNext()) {
        // Each attribute is written as a blank, name="value", with the value escaped as its own
        // escape flag says.
        WritePiece(" ", 1);
        WritePiece(attribute->Name());
        WritePiece("=\"", 2);
        WriteText(attribute->Value().GetText(), attribute->Value().GetLength(), attribute->Value().GetEscape());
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
    std::vector<Frame> open;

    // Writes the start tag and the text; true when children follow.
    const auto writeStart = [&](const CGoXmlTag* tag, int depth) {
        if (IsDepthMark(static_cast<size_t>(depth))) {
            GoLogWarningText("CGoXmlParser::DoWriteRecursion() callDepth = ", depth);
        }
        const bool hasChildren = tag->GetFirstChild() != nullptr;
        // depth is 1 at the root, so the root gets no tab and each level one more.
        if (formatted) {
            WriteIndent(depth - 1);
        }
        WritePiece("<", 1);
        WritePiece(tag->Name());
        WriteAttributes(*tag);
        WritePiece(">", 1);
        // Example, formatted: a root Xml holding text-less children A and B comes out as
        // "<Xml>\n\t<A></A>\n\t<B></B>\n</Xml>". An element with children has its text on its own
        // line after the start tag.
        if (formatted && hasChildren && !tag->Text().IsEmpty()) {
            WritePiece("\n", 1);
            WriteIndent(depth - 1);
        }
        WriteText(tag->Text().GetText(), tag->Text().GetLength(), tag->Text().GetEscape());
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

    // A root without children is closed at once, without the stack.
    if (!writeStart(root, 1)) {
        writeEnd(root, 1, false);
        return;
    }
    open.push_back({root, root->GetFirstChild()});
    while (!open.empty()) {
        Frame& frame = open.back();
        // The stack size equals the depth of the top frame's element, the root being 1.
        const int depth = static_cast<int>(open.size());
        if (frame.next == nullptr) {
            const CGoXmlTag* done = frame.tag;
            open.pop_back();
            writeEnd(done, depth, true);
            continue;
        }
        const CGoXmlTag* child = frame.next;
        // frame is advanced before any push_back, since growing the vector may move the frames and
        // leave the reference dangling.
        frame.next = child->GetNextSibling();
        // Siblings after the first are each preceded by a newline; the first follows the newline
        // its parent wrote.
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
    // Without a stream, declaration or root, E_FAIL is returned before the stream or counter are
    // touched.
    if (stream == nullptr || document.GetRoot() == nullptr || document.GetDeclaration() == nullptr) {
        return E_FAIL;
    }
    HRESULT hr = S_OK;
    BeginWrite(stream, counter);
    try {
        CGoFaultGuard guard;
        const CGoXmlTag* declaration = document.GetDeclaration();
        WritePiece("<?", 2);
        // The declaration is written as <?name attributes?>, with a newline after it when
        // formatted.
        WritePiece(declaration->Name());
        // The reader needs a blank after the name; attributes bring their own,
        // a declaration read without any (Clear's) needs one written.
        if (declaration->GetFirstAttribute() == nullptr) {
            WritePiece(" ", 1);
        }
        WriteAttributes(*declaration);
        WritePiece("?>", 2);
        if (formatted) {
            WritePiece("\n", 1);
        }
        DoWriteRecursion(document.GetRoot(), formatted);
        // EndWrite runs before Flush, so the counter gets the bytes whatever the flush returns,
        // and the flush result becomes the return value.
        EndWrite();
        return stream->Flush(callback);
    } catch (const CGoXmlException& e) {
        GoLogErrorText("Exception occured in CGoXmlParser::WriteXmlDocument: hr=", std::hex,
                       static_cast<DWORD>(e.GetCode()), ", ", e.GetMessage());
        // A stream failure returns the code carried by the exception.
        hr = e.GetCode();
    } catch (CGoStructuredException& e) {
        e.Report(kSourceName, __LINE__);
        hr = E_FAIL;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    // Reached only after a caught exception; the parser keeps no stream or counter pointer after
    // returning.
    EndWrite();
    return hr;
}

HRESULT CGoXmlParser::WriteXmlTag(const CGoXmlTag* tag, CGoXmlStream* stream, bool formatted,
                                  CGoXmlByteCounter* counter, CGoCallBackBase* callback)
{
    if (stream == nullptr || tag == nullptr) {
        return E_FAIL;
    }
    HRESULT hr = S_OK;
    BeginWrite(stream, counter);
    try {
        CGoFaultGuard guard;
        // The tag is written as a root at depth 1, with no declaration.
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

void CGoXmlParser::WriteTextXmlEncoding(const char* text)
{
    // Stops at the zero byte. The five markup bytes become the entities EntityCharacter reads
    // back, and every other byte goes out alone.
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
    // Uses the same depth-first walk as DoWriteRecursion, but every element gets separate start
    // and end tags, there is no layout, and values use entities instead of backslashes. There is
    // no counter and no Flush call here.
    if (stream == nullptr || tag == nullptr) {
        return E_FAIL;
    }
    HRESULT hr = S_OK;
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
                // WriteTextXmlEncoding stops at the first zero byte of c_str(), whatever the
                // value's length.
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
            // Pushed only after frame.next has moved on, for the same reason as in
            // DoWriteRecursion.
            open.push_back({child, child->GetFirstChild()});
        }
    } catch (const CGoXmlException& e) {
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
    m_stream = stream;
    m_counter = counter;
    m_bytesRead = 0;
    // The node count and the once-only limit log start afresh, so the limits hold per document or
    // per tag read.
    m_nodes = 0;
    m_limitPassed = false;
}

void CGoXmlParser::EndRead()
{
    // m_bytesRead counts every byte consumed, including bytes dropped as skipped or stray.
    if (m_counter != nullptr && m_bytesRead != 0) {
        m_counter->AddRead(static_cast<ULONGLONG>(m_bytesRead));
    }
    m_bytesRead = 0;
    m_stream = nullptr;
    m_counter = nullptr;
}

HRESULT CGoXmlParser::readChar()
{
    // Example: with maxDocumentBytes 1000, the 1000th byte is read and the next call fails. The
    // log line appears once per read.
    if (m_bytesRead >= m_limits.maxDocumentBytes) {
        if (!m_limitPassed) {
            m_limitPassed = true;
            GoLogErrorText("CGoXmlParser::readChar(): document larger than ", m_limits.maxDocumentBytes, " bytes");
        }
        return E_FAIL;
    }
    int done = 0;
    const HRESULT hr = m_stream->Read(&m_readByte, 1, &done);
    if (FAILED(hr)) {
        return hr;
    }
    if (done != 1) {
        return E_FAIL;  // a stream that delivers nothing has no more data
    }
    ++m_bytesRead;
    return S_OK;
}

bool CGoXmlParser::AppendBounded(CGoXmlString& text, char character, int limit, const char* what)
{
    // Example: with limit 4, "abcd" is accepted and a fifth byte fails with a log line.
    if (text.GetLength() >= limit) {
        GoLogErrorText("CGoXmlParser: ", what, " longer than ", limit, " bytes");
        return false;
    }
    text.AppendChar(character);
    return true;
}

bool CGoXmlParser::CountNode()
{
    // Elements and attributes share one count. An attribute is counted at its closing quote and an
    // element at its start tag's '>'; end tags are not counted.
    if (m_nodes >= m_limits.maxNodes) {
        GoLogErrorText("CGoXmlParser: more than ", m_limits.maxNodes, " elements and attributes");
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
    // state: 0 before '<', 1 after it, 2 after '?' and in the name, 3 between attributes after a
    // blank, 5 in an attribute name, 6 after that name, 7 after '=', 8 inside the quotes, 4 after
    // the closing '?'.
    int state = 0;
    std::unique_ptr<CGoXmlAttribute> attribute;
    for (;;) {
        HRESULT hr = readChar();
        if (FAILED(hr)) {
            return hr;
        }
        const char c = m_readByte;
        if (IsSkipped(c)) {
            continue;
        }
        switch (c) {
        case '<':
            if (state != 0) {
                return unexpected("<");
            }
            state = 1;
            break;
        case '?':
            if (state == 1) {
                state = 2;
            } else if (state == 3) {
                // The closing '?' is accepted only in state 3, after a blank or an attribute's
                // closing quote, so "<?xml?>" fails.
                state = 4;
            } else {
                return unexpected("?");
            }
            break;
        // A blank ends the declaration's name or an attribute name; in any other state it is
        // dropped.
        case ' ':
            if (state == 2) {
                state = 3;
            } else if (state == 5) {
                state = 6;
            }
            break;
        case '=':
            if (state != 5 && state != 6) {
                return unexpected("=");
            }
            state = 7;
            break;
        case '"':
            if (state == 7) {
                state = 8;
            } else if (state == 8) {
                if (!CountNode()) {
                    return E_FAIL;
                }
                // The attribute joins the declaration only at its closing quote. On any earlier
                // failure the unique_ptr deletes it.
                declaration->AppendAttribute(attribute.release());
                state = 3;
            } else {
                return unexpected("\"");
            }
            break;
        case '>':
            if (state != 4) {
                return unexpected(">");
            }
            return S_OK;
        case '\\':
            if (state != 8) {
                return unexpected("\\");
            }
            hr = readChar();
            if (FAILED(hr)) {
                GoLogErrorText("CGoXmlParser::ReadXmlHeader(): readChar() failed. (case '\\', state == ATTR_VALUE)");
                return hr;
            }
            if (!AppendBounded(attribute->Value(), m_readByte, m_limits.maxTextLength, "declaration value")) {
                return E_FAIL;
            }
            break;
        // Bytes after '<' before '?' (state 1), in the declaration's own name (state 2), or
        // between '=' and the quote (state 7) are passed over, so the name is not stored here.
        default:
            if (state == 3) {
                attribute = std::make_unique<CGoXmlAttribute>();
                attribute->Name().AppendChar(c);
                state = 5;
            } else if (state == 5) {
                if (!AppendBounded(attribute->Name(), c, m_limits.maxNameLength, "declaration name")) {
                    return E_FAIL;
                }
            } else if (state == 8) {
                if (!AppendBounded(attribute->Value(), c, m_limits.maxTextLength, "declaration value")) {
                    return E_FAIL;
                }
            } else if (state == 0 || state == 4 || state == 6) {
                GoLogErrorText("CGoXmlParser::ReadXmlHeader(): unexpected '", c, "', state == ", state);
                return E_FAIL;
            }
            break;
        }
    }
}

HRESULT CGoXmlParser::ReadElement(std::unique_ptr<CGoXmlTag>& top, bool entities)
{
    // One loop over the bytes with an explicit stack of the open elements, so
    // the depth of the input costs heap, bounded by the depth limit.
    const char* const prefix =
        entities ? "CGoXmlParser::DoReadRecursionXmlEncoding()" : "CGoXmlParser::DoReadRecursion()";
    // Only the backslash dialect logs unexpected bytes; the entity reader fails silently.
    const auto unexpected = [entities](char c) {
        if (!entities) {
            GoLogErrorText("CGoXmlParser::DoReadRecursion(): unexpected '", c, "'");
        }
        return E_FAIL;
    };

    ElementState state = WAIT_FOR_TAG_BEGIN;
    std::unique_ptr<CGoXmlTag> element;
    std::unique_ptr<CGoXmlAttribute> attribute;
    bool endTag = false;
    bool selfClosing = false;
    bool warnedStray = false;
    bool inEntity = false;
    std::string entityName;
    // open holds raw pointers into the tree owned by top. The element being built stays in element
    // until its tag ends.
    std::vector<CGoXmlTag*> open;

    const auto appendName = [this](CGoXmlString& name, char c) {
        return AppendBounded(name, c, m_limits.maxNameLength, "name");
    };
    const auto appendText = [this](CGoXmlString& text, char c) {
        return AppendBounded(text, c, m_limits.maxTextLength, "text");
    };
    // The byte after a backslash is taken as it is.
    const auto appendEscaped = [this, &appendText](CGoXmlString& text, const char* stateName) {
        const HRESULT read = readChar();
        if (FAILED(read)) {
            GoLogErrorText("CGoXmlParser::DoReadRecursion(): readChar() failed. (case '\\', state == ", stateName, ")");
            return read;
        }
        return appendText(text, m_readByte) ? S_OK : E_FAIL;
    };

    for (;;) {
        HRESULT hr = readChar();
        // Any read failure, end of data included, becomes E_FAIL, also when input ends before the
        // root closes.
        if (FAILED(hr)) {
            return E_FAIL;
        }
        const char c = m_readByte;
        if (IsSkipped(c)) {
            continue;
        }
        // Before the root starts, every byte but '<' is dropped with a single warning.
        if (open.empty() && state == WAIT_FOR_TAG_BEGIN && c != '<') {
            if (!warnedStray) {
                warnedStray = true;
                GoLogWarningText(prefix, " skip stray char, root tag absent");
            }
            continue;
        }
        // Inside an entity, the name is collected up to ';'. Example: "&lt;" appends '<' and
        // "&foo;" appends nothing.
        if (inEntity) {
            if (c == ';') {
                inEntity = false;
                const char mapped = EntityCharacter(entityName);
                if (mapped != '\0') {
                    // An entity starts only between tags with an element open, or inside a value,
                    // so this target always exists.
                    CGoXmlString& target = state == ATTR_VALUE ? attribute->Value() : open.back()->Text();
                    if (!appendText(target, mapped)) {
                        return E_FAIL;
                    }
                }
            } else if (c == ' ' || c == '/') {
                // ignored inside an entity name
            } else if (c == '"' || c == '<' || c == '=' || c == '>' || c == '&') {
                return E_FAIL;
            } else {
                if (entityName.size() >= static_cast<size_t>(m_limits.maxNameLength)) {
                    return E_FAIL;
                }
                entityName.push_back(c);
            }
            continue;
        }

        const Token token = Classify(c, entities);
        // '&' anywhere but in text or a value fails at once.
        if (token == Token::Ampersand) {
            if (state != WAIT_FOR_TAG_BEGIN && state != ATTR_VALUE) {
                return E_FAIL;
            }
            inEntity = true;
            entityName.clear();
            continue;
        }
        if (token == Token::Semicolon && state != WAIT_FOR_TAG_BEGIN && state != ATTR_VALUE) {
            return E_FAIL;
        }

        // Set when '>' ends a start or end tag.
        bool tagDone = false;
        switch (state) {
        case WAIT_FOR_TAG_BEGIN:
            if (token == Token::Less) {
                // '<' always starts a new tag object, even for an end tag, whose name is read and
                // then dropped.
                element = std::make_unique<CGoXmlTag>();
                endTag = false;
                selfClosing = false;
                state = AFTER_LT;
            } else if (token == Token::Greater) {
                return unexpected(c);
            } else if (token == Token::Backslash) {
                // open is not empty here: with no element open, only '<' gets past the stray
                // check.
                hr = appendEscaped(open.back()->Text(), "WAIT_FOR_TAG_BEGIN");
                if (FAILED(hr)) {
                    return hr;
                }
            } else if (!appendText(open.back()->Text(), c)) {
                return E_FAIL;
            }
            break;
        case AFTER_LT:
            // Blanks right after '<' are passed over.
            if (token == Token::Blank) {
            } else if (token == Token::Slash) {
                endTag = true;
            } else if (token == Token::Other) {
                if (!appendName(element->Name(), c)) {
                    return E_FAIL;
                }
                state = TAG_NAME;
            } else {
                return unexpected(c);
            }
            break;
        case TAG_NAME:
            if (token == Token::Blank) {
                state = IN_TAG;
            } else if (token == Token::Slash) {
                // '/' anywhere in a start tag, not only before '>', makes it self-closing.
                selfClosing = true;
            } else if (token == Token::Greater) {
                tagDone = true;
            } else if (token == Token::Other) {
                if (!appendName(element->Name(), c)) {
                    return E_FAIL;
                }
            } else {
                return unexpected(c);
            }
            break;
        case IN_TAG:
            if (token == Token::Blank) {
            } else if (token == Token::Slash) {
                selfClosing = true;
            } else if (token == Token::Greater) {
                tagDone = true;
            } else if (token == Token::Other) {
                // A byte after a blank begins a new attribute; its first byte skips the length
                // check.
                attribute = std::make_unique<CGoXmlAttribute>();
                attribute->Name().AppendChar(c);
                state = ATTR_NAME;
            } else {
                return unexpected(c);
            }
            break;
        case ATTR_NAME:
            if (token == Token::Blank) {
                state = AFTER_ATTR_NAME;
            } else if (token == Token::Slash) {
            } else if (token == Token::Equals) {
                state = AFTER_EQ;
            } else if (token == Token::Other) {
                if (!appendName(attribute->Name(), c)) {
                    return E_FAIL;
                }
            } else {
                return unexpected(c);
            }
            break;
        case AFTER_ATTR_NAME:
            if (token == Token::Equals) {
                state = AFTER_EQ;
            } else if (!IsPassedOver(token)) {
                return unexpected(c);
            }
            break;
        case AFTER_EQ:
            if (token == Token::Quote) {
                state = ATTR_VALUE;
            } else if (!IsPassedOver(token)) {
                return unexpected(c);
            }
            break;
        case ATTR_VALUE:
            if (token == Token::Quote) {
                if (!CountNode()) {
                    return E_FAIL;
                }
                element->AppendAttribute(attribute.release());
                state = IN_TAG;
            } else if (token == Token::Less || token == Token::Greater) {
                return unexpected(c);
            } else if (token == Token::Backslash) {
                hr = appendEscaped(attribute->Value(), "ATTR_VALUE");
                if (FAILED(hr)) {
                    return hr;
                }
            } else if (!appendText(attribute->Value(), c)) {
                return E_FAIL;
            }
            break;
        }
        if (!tagDone) {
            continue;
        }

        state = WAIT_FOR_TAG_BEGIN;
        if (endTag) {
            // End-tag names are not compared with the open element.
            element.reset();
            // An end tag before any element is open ends the read with an error.
            if (open.empty()) {
                GoLogErrorText(prefix, ": end tag where an element must begin");
                return E_FAIL;
            }
            open.pop_back();
            if (open.empty()) {
                return S_OK;  // the bytes after the root's end stay unread
            }
            continue;
        }
        // Example: with maxDepth 3, a third nested element is added while open holds 2, but a
        // fourth fails, self-closing or not.
        if (static_cast<int>(open.size()) >= m_limits.maxDepth) {
            GoLogErrorText(prefix, ": elements nested deeper than ", m_limits.maxDepth, " levels");
            return E_FAIL;
        }
        if (!CountNode()) {
            return E_FAIL;
        }
        CGoXmlTag* added = element.get();
        if (open.empty()) {
            // The first element becomes the caller's top. Each later one is handed to the
            // innermost open element, which then owns it.
            top = std::move(element);
        } else {
            open.back()->AppendChild(element.release());
        }
        if (selfClosing) {
            // A self-closing root is the whole tree.
            if (open.empty()) {
                return S_OK;
            }
            continue;
        }
        open.push_back(added);
        // Example: pushing the 99th open element logs callDepth = 100.
        if (IsDepthMark(open.size() + 1)) {
            GoLogWarningText(prefix, " callDepth = ", open.size() + 1);
        }
    }
}

HRESULT CGoXmlParser::ReadXmlDocument(CGoXmlDocument& document, CGoXmlStream* stream, CGoXmlByteCounter* counter)
{
    // Starts as E_FAIL, so a null stream gives E_FAIL after the document is cleared.
    HRESULT hr = E_FAIL;
    BeginRead(stream, counter);
    try {
        CGoFaultGuard guard;
        document.Clear();
        if (stream != nullptr) {
            hr = ReadXmlHeader(document.GetDeclaration());
            if (FAILED(hr)) {
                GoLogErrorText("CGoXmlParser::ReadXmlDocument(): ReadXmlHeader() failed: hr=0x", std::hex,
                               static_cast<DWORD>(hr));
            } else {
                std::unique_ptr<CGoXmlTag> root;
                hr = ReadElement(root, false);
                // The root must exist and be named Xml; any ReadElement failure is flattened to
                // E_FAIL.
                if (SUCCEEDED(hr) && (!root || !GoXmlNameEquals(root->Name().c_str(), "Xml"))) {
                    hr = E_FAIL;
                } else if (FAILED(hr)) {
                    hr = E_FAIL;
                }
                if (SUCCEEDED(hr)) {
                    // The tree moves into the document only on success; otherwise root deletes it.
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
    // Any result but S_OK, other success codes included, counts as a failure and leaves the
    // document reset.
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
    // Reads one element tree with any root name and no declaration and appends it under parent;
    // bytes after that element stay unread.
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
            // A success that produced no element is turned into E_FAIL.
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
    // Reads like ReadXmlTag, but in the entity dialect written by DoWriteRecursionXmlEncoding,
    // with no byte counter; every failure reads as E_FAIL.
    if (parent == nullptr || stream == nullptr) {
        return E_FAIL;
    }
    HRESULT hr = E_FAIL;
    BeginRead(stream, nullptr);
    try {
        CGoFaultGuard guard;
        std::unique_ptr<CGoXmlTag> element;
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

// Runs one parser operation under the library's catch convention: a
// CGoException becomes the result (its message logged after the prefix, when
// one is given), a processor fault is reported and gives E_FAIL.
template <typename Work>
HRESULT GuardedXmlCall(const char* prefix, int line, Work&& work)
{
    try {
        CGoFaultGuard guard;
        // The stream and parser are built and destroyed inside work, so anything their
        // constructors or destructors throw lands here too.
        return work();
    } catch (const CGoException& e) {
        if (prefix != nullptr) {
            GoLogErrorText(prefix, e.GetMessage());
        }
        return e.GetCode();
    } catch (CGoStructuredException& e) {
        e.Report(kSourceName, line);
        return E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

template <typename Path>
HRESULT ReadDocumentFile(CGoXmlDocument& document, Path path)
{
    // A template so the char and wchar_t paths share one body; stream and parser live only for the
    // call.
    return GuardedXmlCall("Exception occured in GoReadXmlDocument(): ", __LINE__, [&] {
        CGoXmlFileStream stream(path, false);
        CGoXmlParser parser;
        return parser.ReadXmlDocument(document, &stream, nullptr);
    });
}

template <typename Path>
HRESULT WriteDocumentFile(const CGoXmlDocument& document, Path path)
{
    return GuardedXmlCall("Exception occured in GoWriteXmlDocument(): ", __LINE__, [&] {
        CGoXmlFileStream stream(path, true);
        CGoXmlParser parser;
        // Files are written formatted, with no counter and no callback.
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
    if (buffer == nullptr || length == nullptr) {
        return E_POINTER;
    }
    *buffer = nullptr;
    *length = 0;
    // The outputs were emptied before any work, so every failure leaves a null buffer and a zero
    // length.
    return GuardedXmlCall(nullptr, __LINE__, [&] {
        CGoXmlMemStream stream;
        CGoXmlParser parser;
        const HRESULT hr = parser.WriteXmlDocument(document, &stream, formatted, nullptr, nullptr);
        if (SUCCEEDED(hr)) {
            // A DWORD length holds at most 0xFFFFFFFF bytes. A longer result is refused and
            // TakeBuffer is not called.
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
    return GuardedXmlCall("Exception occured in GoReadXmlDocumentFromMem(): ", __LINE__, [&] {
        // The stream reads length bytes from the caller's buffer; the read ends there or at the
        // document-size limit.
        CGoXmlMemStream stream(buffer, length, false);
        CGoXmlParser parser;
        return parser.ReadXmlDocument(document, &stream, nullptr);
    });
}

HRESULT GoWriteXmlDocumentToDiag(const CGoXmlDocument& document)
{
    return GuardedXmlCall("Exception occured in GoWriteXmlDocumentToDiag(): ", __LINE__, [&] {
        CGoXmlDiagStream stream;
        CGoXmlParser parser;
        // Diagnostic output is written formatted.
        return parser.WriteXmlDocument(document, &stream, true, nullptr, nullptr);
    });
}

HRESULT GoWriteXmlFileToDiag(const char* path)
{
    CGoXmlDocument document;
    // Both results are dropped, so this returns S_OK even when the file cannot be read.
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
    return GuardedXmlCall(nullptr, __LINE__, [&] {
        CGoXmlMemStream stream;
        CGoXmlParser parser;
        const HRESULT hr = parser.WriteXmlTag(tag, &stream, formatted, nullptr, nullptr);
        if (SUCCEEDED(hr)) {
            // Here the length is an int, so INT_MAX bytes is the bound.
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
    // parent receives the element only when the read succeeds.
    return GuardedXmlCall("Exception occured in GoReadXmlTagFromMem(): ", __LINE__, [&] {
        CGoXmlMemStream stream(buffer, length, false);
        CGoXmlParser parser;
        return parser.ReadXmlTag(parent, &stream, nullptr);
    });
}
