// covers CGoXmlDocumentEnd against the XML reader itself: on every input it
// must stop where the reader stops, and wait for more exactly where the
// reader would.
#include "ZiVir/xmlrpc/traffic/GoXmlDocumentEnd.h"

#include "ZiVir/rtl/xml/GoXmlParser.h"
#include "tests/support/TestLogCapture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// The reader's view of one input: where it stopped, and whether for want of
// bytes.
struct ReaderOutcome {
    bool read = false;       // a whole document
    bool wantsMore = false;  // it ran out of bytes
    std::size_t taken = 0;   // the bytes it took
};

class StringStream final : public CGoXmlStream {
public:
    explicit StringStream(const std::string& text) : m_text(text) {}
    HRESULT Read(void* buffer, int length, int* done) override
    {
        *done = 0;
        if (m_at == m_text.size()) {
            m_exhausted = true;
            return S_OK;
        }
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), m_text.size() - m_at);
        m_text.copy(static_cast<char*>(buffer), n, m_at);
        m_at += n;
        *done = static_cast<int>(n);
        return S_OK;
    }
    HRESULT Write(const void*, int, int* done) override
    {
        *done = 0;
        return E_FAIL;
    }
    HRESULT DoFlush() override { return S_OK; }

    std::size_t At() const { return m_at; }
    bool Exhausted() const { return m_exhausted; }

private:
    const std::string& m_text;
    std::size_t m_at = 0;
    bool m_exhausted = false;
};

ReaderOutcome Read(const std::string& text)
{
    vmtest::TestLogCapture quiet;
    StringStream stream(text);
    CGoXmlDocument document;
    CGoXmlParser parser;
    const HRESULT hr = parser.ReadXmlDocument(document, &stream);
    return {hr == S_OK, stream.Exhausted(), stream.At()};
}

// The scanner's outcome must be the reader's, given the input at once and
// byte by byte.
void ExpectSameEnd(const std::string& text)
{
    SCOPED_TRACE(text);
    const ReaderOutcome reader = Read(text);
    CGoXmlDocumentEnd atOnce;
    atOnce.Feed(text.data(), text.size());
    CGoXmlDocumentEnd byteByByte;
    for (std::size_t i = 0; i < text.size() && !byteByByte.Decided(); ++i) byteByByte.Feed(text.data() + i, 1);
    for (const CGoXmlDocumentEnd* end : {&atOnce, &byteByByte}) {
        if (reader.wantsMore) {
            EXPECT_FALSE(end->Decided());
            continue;
        }
        // The reader judges the whole (the root's name, say): a document it
        // refuses may still have ended here.
        EXPECT_TRUE(end->Decided());
        if (reader.read) {
            EXPECT_TRUE(end->Ended());
        }
        EXPECT_EQ(reader.taken, end->Taken());
    }
}

TEST(GoXmlDocumentEndTest, EndsWhereTheReaderEnds)
{
    const std::string declaration = "<?xml version=\"1.0\"?>";
    const char* const cases[] = {
        "<?xml version=\"1.0\"?><Xml><Body></Body></Xml>",
        "<?xml version=\"1.0\"?><Xml><Body></Body></Xml><?xml",  // the next document stays
        "\r\n <?xml version=\"1.\\\"0\" a = \"b\"?>\n<Xml/>",
        "<?xml version=\"1.0\"?>stray<Xml a=\"x\\\"y>\" b=\"<\"></Xml>",
        "<?xml version=\"1.0\"?><Xml>t\\<ext\\>\\\\<a/><b / ></b>< /Xml>",
        "<?xml version=\"1.0\"?><Xml><a/b></Xml>",
        "<?xml version=\"1.0\"?><Xml><a x/=\"1\"></a></Xml>",
        "<?xml version=\"1.0\"?><Xml><a x\t=\n\"1\"/></Xml>",
        "<?xml version=\"1.0\"?><Xml></Xml/>",
        "<?xml version=\"1.0\"?><Xml>&amp;;</Xml>",
        "<?xml version=\"1.0\"?><Xml>>",
        "<?xml version=\"1.0\"?></Xml>",
        "<?xml version=\"1.0\"?><Xml a\"b\"></Xml>",
        "<?xml version=\"1.0\"?><Xml><=></Xml>",
        "<?xml version=\"1.0\"><Xml/>",
        "<?xml version=\"1.0\"?\?><Xml/>",
        "<?xml version=1.0?><Xml/>",
        "x<?xml?><Xml/>",
        "<?xml version=\"1.0\"?><Xml><Body>",
        "<?xml version=\"1.0\"?><Xml a=\"\\",
        "<?xml vers",
        "",
        "\n\t ",
    };
    for (const char* text : cases) ExpectSameEnd(text);
    ExpectSameEnd(declaration + "<Other><Xml></Xml></Other>");
}

// It counts what the reader counts against its limit of elements and
// attributes: a reader allowed one node fewer fails at the byte where the
// count passes it.
TEST(GoXmlDocumentEndTest, CountsElementsAndAttributesAsTheReaderDoes)
{
    const std::string text = "<?xml version=\"1.0\" a=\"b\"?><Xml x=\"1\"><Body><a/><b c=\"\\\"\"></b></Body></Xml>";
    CGoXmlDocumentEnd end;
    end.Feed(text.data(), text.size());
    ASSERT_TRUE(end.Ended());
    EXPECT_EQ(8, end.Nodes());

    vmtest::TestLogCapture quiet;
    CGoXmlReadLimits limits;
    limits.maxNodes = 7;
    StringStream stream(text);
    CGoXmlDocument document;
    CGoXmlParser parser;
    parser.SetReadLimits(limits);
    EXPECT_EQ(E_FAIL, parser.ReadXmlDocument(document, &stream));
    EXPECT_TRUE(parser.PassedALimit());
    CGoXmlDocumentEnd counted;
    std::size_t at = 0;
    while (counted.Nodes() <= limits.maxNodes) counted.Feed(text.data() + at++, 1);
    EXPECT_EQ(stream.At(), counted.Taken());
}

// Documents of the system's own writer, and mutations of them that a peer
// might send, each cut short at every length too.
TEST(GoXmlDocumentEndTest, AgreesWithTheReaderOnMutatedDocuments)
{
    CGoXmlDocument document;
    CGoXmlTag* call = document.GetBody()->AddChild("XmlRpcRequest");
    call->AddChild("Text")->Text().Assign("a \"quoted\" <b> \\ value\tend");
    call->AddChild("Empty");
    BYTE* bytes = nullptr;
    DWORD length = 0;
    ASSERT_EQ(S_OK, GoWriteXmlDocumentToMem(document, &bytes, &length, false));
    const std::string written(reinterpret_cast<const char*>(bytes), length);
    delete[] bytes;
    for (std::size_t cut = 0; cut <= written.size(); ++cut) ExpectSameEnd(written.substr(0, cut));

    const std::string alphabet = "<>/\"= \\?\t\nax";
    std::mt19937 random(20261213);
    for (int round = 0; round < 3000; ++round) {
        std::string mutated = written;
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < changes; ++i) {
            mutated[random() % mutated.size()] = alphabet[random() % alphabet.size()];
        }
        ExpectSameEnd(mutated);
        if (testing::Test::HasFailure()) return;
    }
}

}  // namespace
