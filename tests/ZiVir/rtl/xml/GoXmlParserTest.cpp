/*
 * Checks the text form that CGoXmlParser writes and reads for whole documents, single elements and
 * an entity-encoded variant. The writer emits a declaration and then the tree, escaping special
 * bytes with a backslash, and when formatting adds line feeds and one tab of indent per level. The
 * reader rebuilds the tree, drops layout whitespace, enforces limits on depth, name and text
 * length, node count and document size, and on failure resets the document to its new form.
 * Streams feed the reader either through Read or through PeekBuffered and SkipBuffered, and
 * several checks require both paths to give the same result.
 */
#include "ZiVir/rtl/xml/GoXmlParser.h"

#include "ZiVir/rtl/thread/gocallback.h"
#include "ZiVir/rtl/xml/GoXmlByteCounter.h"
#include "ZiVir/rtl/xml/GoXmlMemStream.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Expected bytes of a new document, without and with formatting; formatting puts each element on
// its own line indented by one tab per level.
const char kNewUnformatted[] = "<?xml version=\"1.0\"?><Xml><Header></Header><Body></Body></Xml>";
const char kNewFormatted[] = "<?xml version=\"1.0\"?>\n<Xml>\n\t<Header></Header>\n\t<Body></Body>\n</Xml>";

// Writes the document to a buffer that the string copy then takes length bytes from, and the
// buffer is freed when owned goes out of scope.
std::string ToMem(const CGoXmlDocument& document, bool formatted)
{
    BYTE* buffer = nullptr;
    DWORD length = 0;
    EXPECT_EQ(S_OK, GoWriteXmlDocumentToMem(document, &buffer, &length, formatted));
    std::unique_ptr<BYTE[]> owned(buffer);
    return std::string(reinterpret_cast<const char*>(buffer), length);
}

// Reads the whole string from memory; its size is passed as an int.
HRESULT FromMem(const std::string& text, CGoXmlDocument& document)
{
    return GoReadXmlDocumentFromMem(document, text.data(), static_cast<int>(text.size()));
}

// A document with a text, an escaped attribute value and nested children.
void FillSample(CGoXmlDocument& document)
{
    // The quote in the attribute value and the "<" in the body text exercise the writer's escapes.
    document.GetHeader()->Text().Assign("h");
    CGoXmlTag* body = document.GetBody();
    body->SetAttribute("a", "1\"2");
    body->Text().Assign("x<y");
    body->AddChild("A")->Text().Assign("1");
    body->AddChild("B")->AddChild("C");
}

// A new document, marked so a test can tell that a failed read reset it.
bool IsNewDocument(const CGoXmlDocument& document)
{
    // Beyond the layout it requires an empty Body and a version attribute, so the Old child added
    // before each failing read makes this fail unless the read reset the document.
    const CGoXmlTag* root = document.GetRoot();
    return root != nullptr && std::string(root->Name().c_str()) == "Xml" && document.GetHeader() != nullptr &&
           document.GetBody() != nullptr && document.GetBody()->GetFirstChild() == nullptr &&
           document.GetHeader()->GetNextSibling() == document.GetBody() &&
           document.GetDeclaration()->FindAttribute("version") != nullptr;
}

// Builds a root holding levels - 1 nested n elements, so Nested(3) gives <Xml><n><n></n></n></Xml>
// after the declaration, three levels counting the root.
std::string Nested(int levels)
{
    std::string text = "<?xml version=\"1.0\"?><Xml>";
    for (int i = 1; i < levels; ++i) text += "<n>";
    for (int i = 1; i < levels; ++i) text += "</n>";
    return text + "</Xml>";
}

TEST(GoXmlParserWrite, NewDocumentGoldenBytes)
{
    CGoXmlDocument document;
    EXPECT_EQ(kNewUnformatted, ToMem(document, false));
    EXPECT_EQ(kNewFormatted, ToMem(document, true));
}

TEST(GoXmlParserWrite, SampleGoldenBytesInBothLayoutsReadBack)
{
    CGoXmlDocument document;
    FillSample(document);
    const std::string unformatted = ToMem(document, false);
    const std::string formatted = ToMem(document, true);
    // In unformatted output a backslash stands before the quote in the attribute and the "<" in
    // the text, and an element's text comes before its children.
    EXPECT_EQ(
        "<?xml version=\"1.0\"?><Xml><Header>h</Header>"
        "<Body a=\"1\\\"2\">x\\<y<A>1</A><B><C></C></B></Body></Xml>",
        unformatted);
    // Elements with text and no children stay on one line; when children follow, the text goes on
    // its own line at its element's indent and the children one tab deeper.
    EXPECT_EQ(
        "<?xml version=\"1.0\"?>\n<Xml>\n\t<Header>h</Header>\n\t<Body a=\"1\\\"2\">\n\tx\\<y\n\t\t<A>1</A>\n"
        "\t\t<B>\n\t\t\t<C></C>\n\t\t</B>\n\t</Body>\n</Xml>",
        formatted);

    for (const std::string& text : {unformatted, formatted}) {
        CGoXmlDocument read;
        ASSERT_EQ(S_OK, FromMem(text, read));
        // Layout whitespace is dropped, so both layouts read back the same tree.
        EXPECT_EQ(unformatted, ToMem(read, false));
    }
}

TEST(GoXmlParserWrite, EscapesRoundTrip)
{
    struct Case {
        std::string text;
        std::string written;
    };
    // Each case pairs a text with how it is written, in both attribute and text: a backslash
    // escapes <, >, line feed, tab, CR, backslash and quote, while &, apostrophe, blanks and other
    // bytes are left as they are.
    const Case cases[] = {
        {"a<b", "a\\<b"},
        {"a>b", "a\\>b"},
        {"line\nfeed", "line\\\nfeed"},
        {"tab\there", "tab\\\there"},
        {"cr\rhere", "cr\\\rhere"},
        {"back\\slash", "back\\\\slash"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"plain & 'apos' /=;", "plain & 'apos' /=;"},
        {"two  blanks ", "two  blanks "},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CGoXmlDocument document;
        document.GetBody()->Text().Assign(c.text.c_str());
        document.GetBody()->SetAttribute("v", c.text.c_str());
        const std::string bytes = ToMem(document, false);
        EXPECT_EQ(
            "<?xml version=\"1.0\"?><Xml><Header></Header><Body v=\"" + c.written + "\">" + c.written + "</Body></Xml>",
            bytes);
        CGoXmlDocument read;
        ASSERT_EQ(S_OK, FromMem(bytes, read));
        EXPECT_EQ(c.text, read.GetBody()->Text().c_str());
        std::string value;
        EXPECT_TRUE(read.GetBody()->GetAttribute("v", value));
        EXPECT_EQ(c.text, value);
    }
}

// The declaration's reader passes blanks in its values over and refuses "="
// and "?" there unless a backslash stands before them; the writer puts one
// before each, so every value reads back as it was, and values without
// those bytes are written as before.
TEST(GoXmlParserWrite, DeclarationValuesReadBackAsTheyWere)
{
    struct Case {
        std::string value;
        std::string written;
    };
    const Case cases[] = {
        {"1.0", "1.0"},
        {"a b", "a\\ b"},
        {"=", "\\="},
        {"a?b", "a\\?b"},
        {"?>", "\\?\\>"},
        {"tab\there", "tab\\\there"},
        {"back\\slash", "back\\\\slash"},
        {"say \"hi\"", "say\\ \\\"hi\\\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CGoXmlDocument document;
        // Declaration attributes are written after version, in the order they were set.
        document.GetDeclaration()->SetAttribute("s", c.value.c_str());
        const std::string bytes = ToMem(document, false);
        EXPECT_EQ("<?xml version=\"1.0\" s=\"" + c.written + "\"?><Xml><Header></Header><Body></Body></Xml>", bytes);
        CGoXmlDocument read;
        ASSERT_EQ(S_OK, FromMem(bytes, read));
        std::string value;
        EXPECT_TRUE(read.GetDeclaration()->GetAttribute("s", value));
        EXPECT_EQ(c.value, value);
    }

    // A declaration without "xml" after "<?" is accepted and written back with "xml", and the
    // escaped "=" keeps its backslash.
    CGoXmlDocument escaped;
    ASSERT_EQ(S_OK, FromMem("<? s=\"\\=\"?><Xml/>", escaped));
    EXPECT_EQ("<?xml s=\"\\=\"?><Xml></Xml>", ToMem(escaped, false));
}

TEST(GoXmlParserRead, AcceptedForms)
{
    struct Case {
        const char* text;
        const char* expected;  // unformatted rewrite of what was read
    };
    const Case cases[] = {
        // bytes before the root are skipped
        {"<?xml version=\"1.0\"?> junk <Xml><Header></Header><Body></Body></Xml>", kNewUnformatted},
        // a self-closing Header, an attribute on Body
        {"<?xml version=\"1.0\"?><Xml><Header/><Body k=\"v\"></Body></Xml>",
         "<?xml version=\"1.0\"?><Xml><Header></Header><Body k=\"v\"></Body></Xml>"},
        // end-tag names are not compared
        {"<?xml version=\"1.0\"?><Xml><Header></Wrong><Body></Body></Xml>", kNewUnformatted},
        // the root's name ignores case
        {"<?xml version=\"1.0\"?><xml><Header></Header><Body></Body></xml>",
         "<?xml version=\"1.0\"?><xml><Header></Header><Body></Body></xml>"},
        // blanks around "=" and inside declaration values
        {"  <?xml version = \" 1.0 \"  encoding=\"u t\\\"f\"?><Xml></Xml>",
         "<?xml version=\"1.0\" encoding=\"ut\\\"f\"?><Xml></Xml>"},
        // a backslash takes the next byte whatever it is
        {"<?xml version=\"1.0\"?><Xml><Body>\\\t\\<\\\\</Body></Xml>",
         "<?xml version=\"1.0\"?><Xml><Body>\\\t\\<\\\\</Body></Xml>"},
        // a root without Header and Body
        {"<?xml version=\"1.0\"?><Xml/>", "<?xml version=\"1.0\"?><Xml></Xml>"},
        // a declaration without attributes keeps the blank the reader needs
        {"<? ?><Xml/>", "<?xml ?><Xml></Xml>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CGoXmlDocument document;
        ASSERT_EQ(S_OK, FromMem(c.text, document));
        EXPECT_EQ(c.expected, ToMem(document, false));
        // What was written reads back.
        CGoXmlDocument again;
        EXPECT_EQ(S_OK, FromMem(ToMem(document, true), again));
    }
}

TEST(GoXmlParserRead, MalformedInputFailsAndResets)
{
    const std::string decl = "<?xml version=\"1.0\"?>";
    // Each input ends early, lacks or misplaces the declaration or the root, puts a stray quote,
    // <, >, = or backslash where the grammar forbids it, or gives an attribute no value.
    const std::string cases[] = {
        "",
        "   ",
        decl,
        decl + "<Xml><Header>",
        decl + "<Xml><Body>abc\\",
        decl + "<Xml><Body a=\"x\\",
        decl + "<Xml><Body a=\"x",
        "<?xml version=\"1.0\"",
        "<Xml></Xml>",
        "<?xml?><Xml></Xml>",
        "<?xml version\"1.0\"?><Xml></Xml>",
        "<?xml version=\"1<0\"?><Xml></Xml>",
        "x<?xml version=\"1.0\"?><Xml></Xml>",
        decl + "<Other></Other>",
        decl + "</Xml>",
        decl + "<Xml><a\"></a></Xml>",
        decl + "<Xml>a>b</Xml>",
        decl + "<Xml><a b=\"<\"></a></Xml>",
        decl + "<Xml><a b=\"1\" =\"2\"></a></Xml>",
        decl + "<Xml><></Xml>",
        decl + "<Xml><a\\b></a></Xml>",
        decl + "<Xml><a b></a></Xml>",
        decl + "<Xml><a b=></a></Xml>",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        CGoXmlDocument document;
        // The Old child lets IsNewDocument prove that the failing read reset the document.
        document.GetBody()->AddChild("Old");
        EXPECT_EQ(E_FAIL, FromMem(text, document));
        EXPECT_TRUE(IsNewDocument(document));
    }
}

TEST(GoXmlParserRead, BoundsFailAndReset)
{
    const std::string decl = "<?xml version=\"1.0\"?>";
    // Small limits: texts of at most 8 bytes, 5 nodes and 80 document bytes.
    CGoXmlReadLimits small;
    small.maxTextLength = 8;
    small.maxNodes = 5;  // the declaration's attribute counts too
    small.maxDocumentBytes = 80;
    struct Case {
        std::string text;
        bool ok;
        bool useSmallLimits;
    };
    // Default limits accept 256 levels and 1024-byte names and refuse one more of each. With the
    // small limits, Xml, a, b, c and the version attribute make exactly 5 nodes, so adding x makes
    // 6 and fails. The declaration is 21 bytes, so 21 + 5 + 48 tabs + 6 = 80 passes and 49 tabs
    // fails.
    const Case cases[] = {
        {Nested(256), true, false},
        {Nested(257), false, false},
        {decl + "<Xml><" + std::string(1024, 'n') + "></n></Xml>", true, false},
        {decl + "<Xml><" + std::string(1025, 'n') + "></n></Xml>", false, false},
        {decl + "<Xml><a " + std::string(1025, 'n') + "=\"\"></a></Xml>", false, false},
        {"<?" + std::string(1025, 'n') + " " + std::string(1025, 'v') + "=\"1\"?><Xml></Xml>", false, false},
        {decl + "<Xml>12345678</Xml>", true, true},
        {decl + "<Xml>123456789</Xml>", false, true},
        {decl + "<Xml><a b=\"123456789\"></a></Xml>", false, true},
        {"<?xml version=\"123456789\"?><Xml></Xml>", false, true},
        {decl + "<Xml><a></a><b></b><c/></Xml>", true, true},
        {decl + "<Xml><a></a><b></b><c x=\"1\"/></Xml>", false, true},
        // skipped TABs count towards the document's size: 80 bytes exactly, then 81
        {decl + "<Xml>" + std::string(48, '\t') + "</Xml>", true, true},
        {decl + "<Xml>" + std::string(49, '\t') + "</Xml>", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        CGoXmlMemStream stream(c.text.data(), static_cast<int>(c.text.size()), false);
        CGoXmlParser parser;
        if (c.useSmallLimits) parser.SetReadLimits(small);
        CGoXmlDocument document;
        document.GetBody()->AddChild("Old");
        EXPECT_EQ(c.ok ? S_OK : E_FAIL, parser.ReadXmlDocument(document, &stream));
        if (!c.ok) {
            EXPECT_TRUE(IsNewDocument(document));
        }
    }
}

// With the depth bound raised, a very deep document is read and written
// again without any recursion over its depth.
TEST(GoXmlParserRead, DeepDocumentsNeedNoStack)
{
    // 100000 levels far exceed the default depth limit, which refuses 257, so the limit is raised
    // first.
    const std::string text = Nested(100000);
    CGoXmlMemStream stream(text.data(), static_cast<int>(text.size()), false);
    CGoXmlParser parser;
    CGoXmlReadLimits limits;
    limits.maxDepth = 100000;
    parser.SetReadLimits(limits);
    CGoXmlDocument document;
    ASSERT_EQ(S_OK, parser.ReadXmlDocument(document, &stream));
    // The unformatted rewrite must equal the input byte for byte.
    EXPECT_EQ(text, ToMem(document, false));
}

TEST(GoXmlParserRead, DocumentsFollowEachOtherOnOneStream)
{
    CGoXmlDocument first;
    first.GetBody()->AddChild("First");
    CGoXmlDocument second;
    second.GetBody()->AddChild("Second");
    // The first document is formatted and the second is not, and "tail" follows, so each read must
    // stop right after its root's closing ">".
    const std::string bytes = ToMem(first, true) + ToMem(second, false) + "tail";

    CGoXmlMemStream stream(bytes.data(), static_cast<int>(bytes.size()), false);
    CGoXmlParser parser;
    CGoXmlDocument read;
    ASSERT_EQ(S_OK, parser.ReadXmlDocument(read, &stream));
    EXPECT_NE(nullptr, read.GetBody()->FindChild("First"));
    ASSERT_EQ(S_OK, parser.ReadXmlDocument(read, &stream));
    EXPECT_NE(nullptr, read.GetBody()->FindChild("Second"));
    // Reading into the same document replaces its tree, so First is gone.
    EXPECT_EQ(nullptr, read.GetBody()->FindChild("First"));

    // Nothing after the second root's ">" was consumed.
    char rest[4];
    int done = 0;
    EXPECT_EQ(S_OK, stream.Read(rest, 4, &done));
    EXPECT_EQ("tail", std::string(rest, 4));
    // With the stream now empty, a third read fails.
    EXPECT_EQ(E_FAIL, parser.ReadXmlDocument(read, &stream));
}

// A stream over fixed bytes that lends the reader at most `piece` of them at
// a time; with 0 it lends none, so the reader takes one Read per byte.
class PieceStream : public CGoXmlStream {
public:
    PieceStream(std::string bytes, int piece) : m_bytes(std::move(bytes)), m_piece(piece) {}

    // Copies as many bytes as remain, up to length, and cancels any loan; fewer than length left
    // is reported as failure, which is how the reader meets the end of input.
    HRESULT Read(void* buffer, int length, int* done) override
    {
        const int count = std::min(length, Remaining());
        std::memcpy(buffer, m_bytes.data() + m_at, static_cast<size_t>(count));
        m_at += static_cast<size_t>(count);
        m_lent = 0;
        *done = count;
        return count == length ? S_OK : E_FAIL;
    }
    // Lends up to m_piece bytes from the current place without consuming them; with 0 the base
    // class's answer is used instead.
    void PeekBuffered(const char** data, int* length) override
    {
        if (m_piece == 0) {
            CGoXmlStream::PeekBuffered(data, length);
            return;
        }
        m_lent = std::min(m_piece, Remaining());
        *data = m_bytes.data() + m_at;
        *length = m_lent;
    }
    // The reader may consume at most what the last PeekBuffered lent, and the expectation catches
    // any overrun.
    void SkipBuffered(int count) override
    {
        EXPECT_LE(count, m_lent) << "took more than it was lent";
        m_at += static_cast<size_t>(count);
        m_lent = 0;
    }
    // Reading never writes, so every write fails.
    HRESULT Write(const void*, int, int* done) override
    {
        if (done != nullptr) *done = 0;
        return E_FAIL;
    }
    HRESULT DoFlush() override { return S_OK; }

    int Remaining() const { return static_cast<int>(m_bytes.size() - m_at); }

private:
    std::string m_bytes;
    int m_piece;
    // Index of the next byte to lend or read.
    size_t m_at = 0;
    // Bytes lent by the last PeekBuffered, cleared by every Read and SkipBuffered.
    int m_lent = 0;
};

// What a read made of the bytes: its result, the document written again, the
// bytes it left and the bytes it counted.
std::string ReadOutcome(const std::string& bytes, int piece, const CGoXmlReadLimits& limits, bool entities)
{
    PieceStream stream(bytes, piece);
    CGoXmlParser parser;
    parser.SetReadLimits(limits);
    std::ostringstream outcome;
    if (entities) {
        CGoXmlTag parent("P");
        // The entity form reads one element into parent and writes it back in the same form, so
        // outcomes compare the rewritten element.
        const HRESULT hr = parser.DoReadRecursionXmlEncoding(&parent, &stream);
        outcome << std::hex << hr << std::dec << " ";
        if (SUCCEEDED(hr)) {
            CGoXmlMemStream out;
            EXPECT_EQ(S_OK, parser.DoWriteRecursionXmlEncoding(parent.GetFirstChild(), &out));
            outcome << std::string(reinterpret_cast<const char*>(out.GetData()), out.GetWrittenLength());
        }
    } else {
        CGoXmlByteCounter counter;
        CGoXmlDocument document;
        const HRESULT hr = parser.ReadXmlDocument(document, &stream, &counter);
        ULONGLONG written = 0;
        ULONGLONG read = 0;
        counter.FetchAndReset(&written, &read);
        // The result, the bytes counted and whether a limit was passed all go into the string, so
        // any difference between piece sizes shows up.
        outcome << std::hex << hr << std::dec << " counted " << read << " limit " << parser.PassedALimit() << " ";
        if (SUCCEEDED(hr)) outcome << ToMem(document, false);
    }
    // The bytes left show where the reader stopped.
    outcome << " left " << stream.Remaining();
    return outcome.str();
}

// Lent in pieces of any size, or not at all, the reader reads the same
// document, stops at the same byte and fails alike: texts and values taken
// in runs, runs cut by the end of a piece, escapes and line ends inside
// them, every limit, and the bytes after a document left unread.
TEST(GoXmlParserRead, PiecesOfAnySizeReadAsByteByByte)
{
    const std::string decl = "<?xml version=\"1.0\"?>";
    const std::string longText = "0123456789abcdef0123456789ABCDEF0123456789";
    // These cover trailing bytes, layout whitespace, escapes inside long runs, text around
    // children, a 1000-byte text, a stray "<" or ">" that must fail, and input cut off inside
    // text, inside a value or after a backslash.
    std::vector<std::string> documents = {
        decl + "<Xml><Header></Header><Body></Body></Xml>tail",
        decl + "\n<Xml>\n\t<Body a=\"" + longText + "\" b=\"x\\\"y\\\\z\">" + longText + "</Body>\n</Xml>\n",
        decl + "<Xml><Body>" + longText + "\\<" + longText + "\\\\\t\r\n" + longText + "</Body></Xml>" + decl,
        decl + " junk <Xml>text before<A>a</A>text between<B/>" + longText + "</Xml>",
        decl + "<Xml><Body>" + std::string(1000, 'x') + "</Body></Xml>",
        decl + "<Xml><Body a=\"" + longText + "<\"></Body></Xml>",
        decl + "<Xml><Body>" + longText + ">" + "</Body></Xml>",
        decl + "<Xml><Body>" + longText + "\\",
        decl + "<Xml><Body a=\"" + longText,
        decl + "<Xml><Body>" + longText,
    };
    // Escapes and stops at every place around the sixteen-byte blocks.
    for (size_t at = 0; at < 34; ++at) {
        // Positions 0 to 33 put the two-byte escape before, across and after the first two 16-byte
        // boundaries of the 42-byte text, in both text and attribute value.
        std::string text = longText;
        text.insert(at, "\\<");
        documents.push_back(decl + "<Xml><B>" + text + "</B><V a=\"" + text + "\"/></Xml>");
    }
    CGoXmlReadLimits wide;
    CGoXmlReadLimits narrow;
    // Narrower limits make some of the longer documents fail, so failures are compared across
    // piece sizes too.
    narrow.maxTextLength = 40;
    narrow.maxDocumentBytes = 120;
    for (const std::string& text : documents) {
        for (const CGoXmlReadLimits* limits : {&wide, &narrow}) {
            SCOPED_TRACE(text.substr(0, 100));
            const std::string byteByByte = ReadOutcome(text, 0, *limits, false);
            // Piece sizes lie on both sides of 16 and include one larger than any document.
            for (const int piece : {1, 2, 5, 16, 17, 64, 1 << 20}) {
                EXPECT_EQ(byteByByte, ReadOutcome(text, piece, *limits, false)) << "pieces of " << piece;
            }
        }
    }
    // The entity form.
    const std::string entityTexts[] = {
        "<T k=\"" + longText + "&quot;" + longText + "\">" + longText + "&lt;;&amp;\\" + longText + "<S/></T>",
        "<T>" + longText + "&unknown;" + longText + "</T>more",
        "<T>" + longText + "&l<t;</T>",
        "<T k=\"" + longText + "\">" + std::string(45, 'y') + "</T>",
    };
    // Cases cover known and unknown entities, an entity broken by "<", trailing bytes after the
    // element, and a 45-byte text that exceeds the narrow 40-byte limit.
    for (const std::string& text : entityTexts) {
        for (const CGoXmlReadLimits* limits : {&wide, &narrow}) {
            SCOPED_TRACE(text.substr(0, 100));
            const std::string byteByByte = ReadOutcome(text, 0, *limits, true);
            for (const int piece : {1, 3, 16, 17, 1 << 20}) {
                EXPECT_EQ(byteByByte, ReadOutcome(text, piece, *limits, true)) << "pieces of " << piece;
            }
        }
    }
}

// The same for bytes no writer made: random runs of the grammar's bytes,
// from a fixed seed, so a failure shows again.
TEST(GoXmlParserRead, RandomBytesReadAlikeInAnyPieces)
{
    // "<" and ">" appear twice, so they are drawn more often than the other bytes.
    const std::string alphabet = "<>/\"=\\&; \t\nabx<>abcdefghijklmnopqrstuvwxyz";
    const std::string starts[] = {"<?xml version=\"1.0\"?><Xml>", "<?xml version=\"1.0\"?><Xml><a b=\"", ""};
    std::mt19937 random(20261213);
    CGoXmlReadLimits limits;
    limits.maxTextLength = 24;
    limits.maxDocumentBytes = 300;
    for (int i = 0; i < 600; ++i) {
        // Inputs rotate between starting inside the root, inside an attribute value and from
        // nothing; the third kind is read in the entity form.
        std::string text = starts[static_cast<size_t>(i) % 3];
        const size_t length = random() % 200;
        for (size_t n = 0; n < length; ++n) {
            // Long plain runs as well as dense markup.
            const bool plain = random() % 4 != 0;
            text.push_back(plain ? 'x' : alphabet[random() % alphabet.size()]);
        }
        // Even rounds end with closing tags, so some random inputs can succeed.
        if (i % 2 == 0) text += "</a></Xml>";
        SCOPED_TRACE(text);
        const bool entities = i % 3 == 2;
        const std::string byteByByte = ReadOutcome(text, 0, limits, entities);
        for (const int piece : {1, 7, 16, 17, 1 << 20}) {
            EXPECT_EQ(byteByByte, ReadOutcome(text, piece, limits, entities)) << "pieces of " << piece;
        }
    }
}

TEST(GoXmlParserLog, StrayCharsAndDepthWarningsAndErrors)
{
    vmtest::TestLogCapture log;
    CGoXmlDocument document;
    ASSERT_EQ(S_OK, FromMem("<?xml version=\"1.0\"?>abc<Xml></Xml>", document));
    std::string logged = log.Take();
    EXPECT_NE(std::string::npos, logged.find("WARN "));
    EXPECT_NE(std::string::npos, logged.find("CGoXmlParser::DoReadRecursion() skip stray char, root tag absent"));
    // Three stray bytes produce a single warning, not one per byte.
    EXPECT_EQ(logged.find("skip stray"), logged.rfind("skip stray"));

    ASSERT_EQ(S_OK, FromMem(Nested(101), document));
    logged = log.Take();
    // Reading 101 levels logs a depth-100 message and none for 200, and writing the same tree logs
    // its depth message exactly once.
    EXPECT_NE(std::string::npos, logged.find("CGoXmlParser::DoReadRecursion() callDepth = 100"));
    EXPECT_EQ(std::string::npos, logged.find("callDepth = 200"));
    ToMem(document, false);
    logged = log.Take();
    EXPECT_NE(std::string::npos, logged.find("CGoXmlParser::DoWriteRecursion() callDepth = 100"));
    EXPECT_EQ(logged.find("callDepth"), logged.rfind("callDepth"));

    EXPECT_EQ(E_FAIL, FromMem("<?xml version=\"1.0\"?><Xml>a>b</Xml>", document));
    logged = log.Take();
    // The error line comes first in what was logged.
    EXPECT_EQ(0u, logged.find("ERROR "));
    EXPECT_NE(std::string::npos, logged.find("CGoXmlParser::DoReadRecursion(): unexpected '>'"));
    EXPECT_EQ(E_FAIL, FromMem("<?xml ver?sion=\"1.0\"?><Xml></Xml>", document));
    EXPECT_NE(std::string::npos, log.Take().find("CGoXmlParser::ReadXmlHeader(): unexpected '?'"));
    EXPECT_EQ(E_FAIL, FromMem("<?xml version=\"1.0\" \\?>", document));
    logged = log.Take();
    EXPECT_NE(std::string::npos, logged.find("CGoXmlParser::ReadXmlHeader(): unexpected '\\'"));
    EXPECT_NE(std::string::npos, logged.find("ReadXmlHeader() failed: hr=0x80004005"));
    // A stray byte in the declaration names its state by number.
    EXPECT_EQ(E_FAIL, FromMem("x<?xml version=\"1.0\"?><Xml></Xml>", document));
    EXPECT_NE(std::string::npos, log.Take().find("CGoXmlParser::ReadXmlHeader(): unexpected 'x', state == 0"));
    EXPECT_EQ(E_FAIL, FromMem("<?xml version=\"1.0\"?x><Xml></Xml>", document));
    // The state number changes with where the stray x stands: 0 before the declaration, 4 right
    // after "?" and 6 after a blank that follows an attribute name.
    EXPECT_NE(std::string::npos, log.Take().find("CGoXmlParser::ReadXmlHeader(): unexpected 'x', state == 4"));
    EXPECT_EQ(E_FAIL, FromMem("<?xml version x=\"1.0\"?><Xml></Xml>", document));
    EXPECT_NE(std::string::npos, log.Take().find("CGoXmlParser::ReadXmlHeader(): unexpected 'x', state == 6"));
    EXPECT_EQ(E_FAIL, FromMem("<?xml version=\"1.0\"?><Xml>\\", document));
    EXPECT_NE(std::string::npos, log.Take().find("CGoXmlParser::DoReadRecursion(): readChar() failed. "
                                                 "(case '\\', state == WAIT_FOR_TAG_BEGIN)"));
}

// A stream that fails every write, and one whose flush fails.
class FailingStream : public CGoXmlMemStream {
public:
    explicit FailingStream(HRESULT writeResult, HRESULT flushResult)
        : m_writeResult(writeResult), m_flushResult(flushResult)
    {}
    HRESULT Write(const void* data, int length, int* done) override
    {
        // Only a failing write result replaces the write; otherwise the memory stream keeps the
        // bytes.
        return FAILED(m_writeResult) ? m_writeResult : CGoXmlMemStream::Write(data, length, done);
    }
    HRESULT DoFlush() override { return m_flushResult; }

private:
    HRESULT m_writeResult;
    HRESULT m_flushResult;
};

// Records the call count, the last result and the synchronous flag before the base class handles
// the call; sync starts at 2, neither TRUE nor FALSE, so seeing FALSE proves a call set it.
class RecordingCallBack : public CGoCallBackBase {
public:
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override
    {
        ++calls;
        result = hr;
        sync = synchronous;
        return CGoCallBackBase::CallBack(hr, synchronous);
    }
    int calls = 0;
    HRESULT result = 1;
    BOOL sync = 2;
};

TEST(GoXmlParserWrite, StreamFailuresAndFlushResults)
{
    vmtest::TestLogCapture log;
    CGoXmlDocument document;
    const HRESULT diskFull = HRESULT_FROM_WIN32(ERROR_DISK_FULL);

    auto* callback = new RecordingCallBack;
    callback->AddRef();  // keep it for inspection after its CallBack
    FailingStream failingWrite(diskFull, S_OK);
    CGoXmlParser parser;
    // A failing write returns its own error and is logged, and no flush runs, so the callback is
    // never called.
    EXPECT_EQ(diskFull, parser.WriteXmlDocument(document, &failingWrite, false, nullptr, callback));
    EXPECT_EQ(0, callback->calls);
    EXPECT_NE(std::string::npos, log.Take().find("Exception occured in CGoXmlParser::WriteXmlDocument: hr=80070070, "));

    FailingStream failingFlush(S_OK, diskFull);
    // With writes succeeding and the flush failing, the flush error is returned and the callback
    // is called once, not synchronously.
    EXPECT_EQ(diskFull, parser.WriteXmlDocument(document, &failingFlush, false, nullptr, callback));
    EXPECT_EQ(1, callback->calls);
    EXPECT_EQ(diskFull, callback->result);  // the callback hears the real result
    EXPECT_EQ(FALSE, callback->sync);
    EXPECT_NE(std::string::npos, log.Take().find("CGoXmlStream::Flush() : pCallBack != NULL"));
    // The count is back to the test's own single reference.
    EXPECT_EQ(1, callback->GetRefCount());
    callback->Release();
}

// One counter serves both the write and the read; FetchAndReset returns both totals and zeroes
// them, as the second fetch shows.
TEST(GoXmlParserWrite, ByteCounterSeesEveryByte)
{
    CGoXmlDocument document;
    FillSample(document);
    CGoXmlByteCounter counter;
    CGoXmlMemStream out;
    CGoXmlParser parser;
    ASSERT_EQ(S_OK, parser.WriteXmlDocument(document, &out, false, &counter));
    const std::string bytes(reinterpret_cast<const char*>(out.GetData()), out.GetWrittenLength());

    CGoXmlMemStream in(bytes.data(), static_cast<int>(bytes.size()), false);
    CGoXmlDocument read;
    ASSERT_EQ(S_OK, parser.ReadXmlDocument(read, &in, &counter));
    ULONGLONG written = 0;
    ULONGLONG readCount = 0;
    counter.FetchAndReset(&written, &readCount);
    EXPECT_EQ(bytes.size(), written);
    EXPECT_EQ(bytes.size(), readCount);
    counter.FetchAndReset(&written, &readCount);
    EXPECT_EQ(0u, written);
    EXPECT_EQ(0u, readCount);
}

TEST(GoXmlParserTag, WriteAndReadOneElement)
{
    CGoXmlTag tag("Item");
    tag.SetAttribute("id", "7");
    tag.AddChild("Sub")->Text().Assign("a\"b");
    BYTE* buffer = nullptr;
    int length = 0;
    ASSERT_EQ(S_OK, GoWriteXmlTagToMem(&tag, &buffer, &length, false));
    std::unique_ptr<BYTE[]> owned(buffer);
    const std::string bytes(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
    // A single element is written alone, without a declaration, with the same backslash escapes.
    EXPECT_EQ("<Item id=\"7\"><Sub>a\\\"b</Sub></Item>", bytes);

    CGoXmlTag parent("P");
    parent.AddChild("Before");
    // The read element is appended as the parent's last child, after Before.
    ASSERT_EQ(S_OK, GoReadXmlTagFromMem(&parent, bytes.data(), length));
    const CGoXmlTag* read = parent.GetLastChild();
    EXPECT_STREQ("Item", read->Name().c_str());
    EXPECT_STREQ("a\"b", read->FindChild("Sub")->Text().c_str());

    // A truncated element leaves the parent as it was.
    EXPECT_EQ(E_FAIL, GoReadXmlTagFromMem(&parent, bytes.data(), length - 1));
    EXPECT_EQ(read, parent.GetLastChild());
    // A null parent makes the read fail.
    EXPECT_EQ(E_FAIL, GoReadXmlTagFromMem(nullptr, bytes.data(), length));
}

TEST(GoXmlParserEntities, RoundTripAndErrors)
{
    CGoXmlTag tag("T");
    tag.SetAttribute("k", "\"&'");
    tag.Text().Assign("a<b>&\"c'\\");
    tag.AddChild("S");
    CGoXmlMemStream out;
    CGoXmlParser parser;
    ASSERT_EQ(S_OK, parser.DoWriteRecursionXmlEncoding(&tag, &out));
    const std::string bytes(reinterpret_cast<const char*>(out.GetData()), out.GetWrittenLength());
    // The entity form writes <, >, &, quote and apostrophe as entities but leaves the backslash as
    // it is.
    EXPECT_EQ("<T k=\"&quot;&amp;&apos;\">a&lt;b&gt;&amp;&quot;c&apos;\\<S></S></T>", bytes);

    CGoXmlTag parent("P");
    CGoXmlMemStream in(bytes.data(), static_cast<int>(bytes.size()), false);
    ASSERT_EQ(S_OK, parser.DoReadRecursionXmlEncoding(&parent, &in));
    const CGoXmlTag* read = parent.GetFirstChild();
    EXPECT_STREQ("a<b>&\"c'\\", read->Text().c_str());
    std::string value;
    EXPECT_TRUE(read->GetAttribute("k", value));
    EXPECT_EQ("\"&'", value);

    // Unknown entities vanish, blanks inside an entity are skipped so "&l t;" gives "<", a "<"
    // inside an entity fails, and neither an entity nor ";" may stand where a tag expects a name,
    // while a lone ";" in text is kept.
    const struct {
        const char* text;
        bool ok;
        const char* expected;
    } cases[] = {
        {"<T>x&unknown;y</T>", true, "xy"}, {"<T>&l t;</T>", true, "<"}, {"<T>&l<t;</T>", false, ""},
        {"<T &lt;></T>", false, ""},        {"<T>;</T>", true, ";"},     {"<T ;></T>", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CGoXmlTag target("P");
        CGoXmlMemStream stream(c.text, static_cast<int>(std::char_traits<char>::length(c.text)), false);
        EXPECT_EQ(c.ok ? S_OK : E_FAIL, parser.DoReadRecursionXmlEncoding(&target, &stream));
        if (c.ok) {
            EXPECT_STREQ(c.expected, target.GetFirstChild()->Text().c_str());
        }
    }
}

TEST(GoXmlParserFile, WritesFormattedAndReadsBack)
{
    vmtest::TestLogCapture log;
    const vmtest::TestScratchFolder folder("GoXmlParserFile");
    const std::string path = folder / "GoXmlParserFile.xml";
    CGoXmlDocument document;
    // The file written through the narrow-path overload holds exactly the formatted form of a new
    // document.
    ASSERT_EQ(S_OK, GoWriteXmlDocument(document, path.c_str()));
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(kNewFormatted, content.str());

    FillSample(document);
    const std::wstring widePath(path.begin(), path.end());
    // The wide-path overloads write and read the same file, and the read tree must match the
    // written one.
    ASSERT_EQ(S_OK, GoWriteXmlDocument(document, widePath.c_str()));
    CGoXmlDocument read;
    ASSERT_EQ(S_OK, GoReadXmlDocument(read, widePath.c_str()));
    EXPECT_EQ(ToMem(document, false), ToMem(read, false));
    std::remove(path.c_str());
    log.Take();

    // Once the file is removed, the read fails, resets the document, and the failure is still
    // logged by the declaration reader.
    EXPECT_EQ(E_FAIL, GoReadXmlDocument(read, path.c_str()));
    EXPECT_TRUE(IsNewDocument(read));
    EXPECT_NE(std::string::npos, log.Take().find("ReadXmlHeader() failed: hr=0x"));
    // A path through folders that do not exist cannot be written.
    EXPECT_NE(S_OK, GoWriteXmlDocument(document, (folder / "no/such/dir/x.xml").c_str()));
}

TEST(GoXmlParserDiag, OneLogMessagePerLine)
{
    vmtest::TestLogCapture log;
    CGoXmlDocument document;
    document.GetBody()->AddChild("V")->Text().Assign("a\nb");
    ASSERT_EQ(S_OK, GoWriteXmlDocumentToDiag(document));
    std::istringstream lines(log.Take());
    std::string line;
    std::string messages;
    while (std::getline(lines, line)) {
        const size_t text = line.find("  ");  // time, two blanks, the message
        ASSERT_NE(std::string::npos, text) << line;
        // Everything after the two blanks is one message, and "|" marks where each ends.
        messages += line.substr(text + 2) + "|";
    }
    // The escaped line feed inside the text ends a line too; the last line,
    // not ended by a line feed, is not logged.
    EXPECT_EQ("<?xml version=\"1.0\"?>|<Xml>|\t<Header></Header>|\t<Body>|\t\t<V>a\\|b</V>|\t</Body>|", messages);
}

}  // namespace
