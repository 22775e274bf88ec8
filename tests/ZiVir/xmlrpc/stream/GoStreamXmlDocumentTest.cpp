// covers GoReadXmlDocument, GoWriteXmlDocument, CGoXmlStreamEx and
// CGoCB_ClientReadInputBuffer on real local pipes
#include "ZiVir/xmlrpc/stream/GoStreamXmlDocument.h"

#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/xmlrpc/stream/GoXmlStreamEx.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"
#include "tests/ZiVir/xmlrpc/TestOverlappedIo.h"
#include "tests/ZiVir/xmlrpc/TestStreamFixture.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestXmlBytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using vmtest::RecordingStreamCallBack;
using vmtest::StreamCallBackRecord;
using vmtest::StreamTest;
using vmtest::XmlBytes;

// A document whose text is exactly `size` bytes long.
void FillDocumentOfSize(CGoXmlDocument& document, std::size_t size)
{
    // Measures the document with an empty Data tag first, then fills the text with the difference.
    // If the empty form were 60 bytes, a size of 20000 would get 19940 'x' characters. Each 'x'
    // adds exactly one byte, which the last check confirms. A failed ASSERT here ends only this
    // helper, not the calling test.
    CGoXmlTag* data = document.GetBody()->AddChild("Data");
    const std::size_t empty = XmlBytes(document).size();
    data->Text().Assign(std::string(size - empty, 'x').c_str());
    ASSERT_EQ(size, XmlBytes(document).size());
}

// Buffers the bytes and then flushes them with no callback, each step limited to 5000 ms. The
// tests use it to stage raw, partial or concatenated documents before a read.
void Send(CGoPipeStream* stream, const std::string& bytes)
{
    DWORD length = static_cast<DWORD>(bytes.size());
    ASSERT_EQ(S_OK, stream->WriteToOutputBuffer(bytes.data(), &length, 5000));
    ASSERT_EQ(S_OK, stream->FlushOutputBuffer(5000, nullptr, nullptr));
}

TEST_F(StreamTest, ADocumentOfThreeBuffersLeavesAsThreeFramesAndIsReadAsOne)
{
    // Init comes before either end picks the zip method, and Reset at the end undoes it for the
    // tests that follow.
    GoGetTrafficEncryptionManager().Init();
    CGoRefPtr<CGoPipeStream> client;
    CGoRefPtr<CGoPipeStream> server;
    Connect("frames", client, server);
    // Both ends take the same method and the encrypted flag, so the server can unpack what the
    // client frames.
    for (CGoPipeStream* stream : {client.Get(), server.Get()}) {
        ASSERT_EQ(S_OK, stream->SetEncryptionMethod(kGoTrafficMethodZip));
        stream->SetFlags(kGoStreamEncrypted, true);
    }
    CGoXmlDocument sent;
    // At 20000 bytes the document spans three of the stream's buffers, so the write produces the
    // three frames the test counts.
    FillDocumentOfSize(sent, 20000);

    StreamCallBackRecord written;
    {
        // The counter lives only in this block, so it counts the overlapped writes of this one
        // document and nothing of the read that follows.
        vmtest::OverlappedCounter counter;
        ASSERT_EQ(S_OK, GoWriteXmlDocument(sent, client.Get(), 5000, nullptr,
                                           new RecordingStreamCallBack(written, client.Get(), m_reactor.Get())));
        ASSERT_EQ(WAIT_OBJECT_0, written.done->Wait(5000));
        EXPECT_EQ(1, counter.writes);  // the three frames gathered for one write
    }
    EXPECT_EQ(S_OK, written.result);
    // FALSE means the continuation ran from the reactor after the write call had returned, not
    // inside it.
    EXPECT_EQ(FALSE, written.synchronous);
    // Position 0 shows that the output buffer was drained once the gathered write completed.
    EXPECT_EQ(0u, client->GetOutputPosition());

    CGoXmlDocument received;
    StreamCallBackRecord read;
    ASSERT_EQ(S_OK, GoReadXmlDocument(received, server.Get(), 5000, nullptr,
                                      new RecordingStreamCallBack(read, server.Get(), m_reactor.Get())));
    ASSERT_EQ(WAIT_OBJECT_0, read.done->Wait(5000));
    EXPECT_EQ(S_OK, read.result);
    EXPECT_EQ(XmlBytes(sent), XmlBytes(received));
    GoGetTrafficEncryptionManager().Reset();
}

TEST_F(StreamTest, TwoDocumentsInOneBufferTakeTwoReadsTheSecondWithoutIo)
{
    CGoRefPtr<CGoPipeStream> client;
    CGoRefPtr<CGoPipeStream> server;
    Connect("two", client, server);
    CGoXmlDocument first;
    first.GetBody()->AddChild("First");
    CGoXmlDocument second;
    second.GetBody()->AddChild("Second");
    // Both documents go out in one flush, so one refill of the server's input buffer can carry
    // both of them.
    Send(client.Get(), XmlBytes(first) + XmlBytes(second));

    vmtest::OverlappedCounter counter;
    CGoXmlDocument received;
    EXPECT_EQ(S_OK, GoReadXmlDocument(received, server.Get(), 5000, nullptr, nullptr));
    EXPECT_EQ(XmlBytes(first), XmlBytes(received));
    // One overlapped read brought in both documents, and the parser stopped at the end of the
    // first.
    EXPECT_EQ(1, counter.reads);

    StreamCallBackRecord read;
    EXPECT_EQ(S_OK, GoReadXmlDocument(received, server.Get(), 5000, nullptr,
                                      new RecordingStreamCallBack(read, server.Get(), m_reactor.Get())));
    EXPECT_EQ(1, read.calls);  // done before the call returned
    EXPECT_EQ(TRUE, read.synchronous);
    EXPECT_EQ(S_OK, read.result);
    EXPECT_EQ(XmlBytes(second), XmlBytes(received));
    // The count is still one because the second document was parsed from bytes already buffered,
    // which is also why the callback above ran synchronously.
    EXPECT_EQ(1, counter.reads);
}

// A document larger than the input buffer, read without a callback, is
// read across the buffer's refills, and the document behind it stays for
// the next read.
TEST_F(StreamTest, ADocumentLargerThanTheBufferIsReadAcrossRefillsAndLeavesTheNextOne)
{
    CGoRefPtr<CGoPipeStream> client;
    CGoRefPtr<CGoPipeStream> server;
    Connect("large", client, server);
    CGoXmlDocument large;
    // Three full buffers plus 123 bytes means the read needs at least four refills. The small
    // document may arrive in the same refill as the large one's tail.
    FillDocumentOfSize(large, 3 * kGoStreamBufferSize + 123);
    CGoXmlDocument small;
    small.GetBody()->AddChild("Small");
    Send(client.Get(), XmlBytes(large) + XmlBytes(small));

    CGoXmlDocument received;
    ASSERT_EQ(S_OK, GoReadXmlDocument(received, server.Get(), 5000, nullptr, nullptr));
    EXPECT_EQ(XmlBytes(large), XmlBytes(received));
    // The second read starts from whatever the first left in the buffer, which shows that the
    // large read consumed only its own bytes.
    ASSERT_EQ(S_OK, GoReadXmlDocument(received, server.Get(), 5000, nullptr, nullptr));
    EXPECT_EQ(XmlBytes(small), XmlBytes(received));
}

TEST_F(StreamTest, ABrokenDocumentFailsTheReadAndLeavesItEmpty)
{
    vmtest::TestLogCapture log;
    CGoRefPtr<CGoPipeStream> client;
    CGoRefPtr<CGoPipeStream> server;
    Connect("broken", client, server);
    // The root tag is Other rather than the Xml root used elsewhere, so parsing fails after the
    // bytes were read.
    Send(client.Get(), "<?xml version=\"1.0\"?><Other><Body></Body></Other>");
    CGoXmlDocument received;
    received.GetBody()->AddChild("Old");
    EXPECT_EQ(E_FAIL, GoReadXmlDocument(received, server.Get(), 5000, nullptr, nullptr));
    // On failure the target is reset to an empty document, and the Old child added before is gone.
    EXPECT_EQ(XmlBytes(CGoXmlDocument()), XmlBytes(received));

    // The peer goes in the middle of a document: the refill brings nothing.
    Send(client.Get(), "<?xml version=\"1.0\"?><Xml><Bo");
    // Closing the client after a partial document means the server's refill brings nothing, so the
    // parser cannot finish.
    client->Close();
    EXPECT_EQ(E_FAIL, GoReadXmlDocument(received, server.Get(), 5000, nullptr, nullptr));
    EXPECT_EQ(XmlBytes(CGoXmlDocument()), XmlBytes(received));
}

// Documents that arrive in pieces are gathered through the reactor: more
// half documents than the pool has workers do not keep a whole one from
// being read, each half is read once the rest has dribbled in, and a peer
// that stops in the middle loses its connection after the read's time-out.
TEST_F(StreamTest, HalfDocumentsWaitThroughTheReactorNotOnAWorker)
{
    CGoXmlDocument sent;
    FillDocumentOfSize(sent, 20000);
    const std::string text = XmlBytes(sent);
    struct Reader {
        CGoRefPtr<CGoPipeStream> client;
        CGoRefPtr<CGoPipeStream> server;
        CGoXmlDocument received;
        StreamCallBackRecord read;
    };
    // There are two more half documents than pool workers. If a pending read held a worker while
    // it waited, every worker would be taken and the whole document below could not be read.
    constexpr int kHalves = kWorkers + 2;
    std::vector<std::unique_ptr<Reader>> halves;
    for (int i = 0; i < kHalves; ++i) {
        halves.push_back(std::make_unique<Reader>());
        Connect(("half" + std::to_string(i)).c_str(), halves.back()->client, halves.back()->server);
    }
    Reader whole;
    Connect("whole", whole.client, whole.server);

    for (const auto& reader : halves) {
        Send(reader->client.Get(), text.substr(0, text.size() / 2));
        // Each half-sent document starts a read with a 60 s limit and a callback, so the read
        // stays pending until the rest arrives.
        ASSERT_EQ(S_OK,
                  GoReadXmlDocument(reader->received, reader->server.Get(), 60000, nullptr,
                                    new RecordingStreamCallBack(reader->read, reader->server.Get(), m_reactor.Get())));
    }
    Send(whole.client.Get(), text);
    ASSERT_EQ(S_OK, GoReadXmlDocument(whole.received, whole.server.Get(), 60000, nullptr,
                                      new RecordingStreamCallBack(whole.read, whole.server.Get(), m_reactor.Get())));
    ASSERT_EQ(WAIT_OBJECT_0, whole.read.done->Wait(30000));
    EXPECT_EQ(S_OK, whole.read.result);
    EXPECT_EQ(text, XmlBytes(whole.received));
    // The halves still wait: none was given up to make room.
    for (const auto& reader : halves) EXPECT_EQ(0, reader->read.calls);

    for (const auto& reader : halves) {
        const std::string rest = text.substr(text.size() / 2);
        // The rest goes out in 997-byte pieces. For the 20000-byte text the rest is 10000 bytes,
        // sent as ten full pieces and a last piece of 30 bytes.
        for (std::size_t at = 0; at < rest.size(); at += 997) Send(reader->client.Get(), rest.substr(at, 997));
    }
    for (const auto& reader : halves) {
        ASSERT_EQ(WAIT_OBJECT_0, reader->read.done->Wait(30000));
        EXPECT_EQ(S_OK, reader->read.result);
        EXPECT_EQ(text, XmlBytes(reader->received));
        // A read that completes after its rest dribbled in leaves the connection usable.
        EXPECT_FALSE(reader->server->IsBroken());
    }

    // A peer that stops halfway: the read fails and the connection ends.
    vmtest::TestLogCapture log;
    Reader stalled;
    Connect("stalled", stalled.client, stalled.server);
    Send(stalled.client.Get(), text.substr(0, 100));
    // With only 100 bytes and a 200 ms limit, the read must give up, mark the stream broken and
    // empty the target. The log line quoting the same 200 confirms this path.
    ASSERT_EQ(S_OK,
              GoReadXmlDocument(stalled.received, stalled.server.Get(), 200, nullptr,
                                new RecordingStreamCallBack(stalled.read, stalled.server.Get(), m_reactor.Get())));
    ASSERT_EQ(WAIT_OBJECT_0, stalled.read.done->Wait(30000));
    EXPECT_TRUE(FAILED(stalled.read.result));
    EXPECT_TRUE(stalled.server->IsBroken());
    EXPECT_EQ(XmlBytes(CGoXmlDocument()), XmlBytes(stalled.received));
    EXPECT_NE(std::string::npos, log.Take().find("did not send the rest of its document within 200 ms"));
}

TEST_F(StreamTest, AnAdapterWorksOneWayOnly)
{
    vmtest::TestLogCapture log;
    CGoRefPtr<CGoPipeStream> client;
    CGoRefPtr<CGoPipeStream> server;
    Connect("adapters", client, server);
    char buffer[4] = {};
    // Preset to 7 so the checks below show that a refused call sets the byte count to 0 rather
    // than leaving it untouched.
    int done = 7;
    // The third argument picks the direction: true builds a writing adapter and false a reading
    // one, as the logged m_toWrite checks show.
    CGoXmlStreamEx writing(client.Get(), 5000, true);
    EXPECT_EQ(E_FAIL, writing.Read(buffer, 4, &done));
    EXPECT_EQ(0, done);
    EXPECT_NE(std::string::npos, log.Take().find("CGoXmlStreamEx::Read(): m_toWrite != 0"));
    CGoXmlStreamEx reading(server.Get(), 5000, false);
    done = 7;
    EXPECT_EQ(E_FAIL, reading.Write("abcd", 4, &done));
    EXPECT_EQ(0, done);
    EXPECT_NE(std::string::npos, log.Take().find("CGoXmlStreamEx::Write(): m_toWrite == 0"));
    // Neither refused call left bytes in the client's output buffer.
    EXPECT_EQ(0u, client->GetOutputPosition());
}

TEST_F(StreamTest, AFailedWriteReachesTheContinuationOnce)
{
    vmtest::TestLogCapture log;
    CGoXmlDocument sent;
    sent.GetBody()->AddChild("Untouched");
    const std::string bytes = XmlBytes(sent);
    // A null stream fails up front with E_FAIL, and the document is left unchanged, byte for byte.
    EXPECT_EQ(E_FAIL, GoWriteXmlDocument(sent, nullptr, 5000, nullptr, nullptr));
    EXPECT_EQ(bytes, XmlBytes(sent));

    // On a closed stream a document too large to be gathered for one write
    // fails in its first synchronous flush, before the last write that would
    // carry the continuation: it hears the failure here.
    CGoRefPtr<CGoPipeStream> client;
    CGoRefPtr<CGoPipeStream> server;
    Connect("closed", client, server);
    client->Close();
    CGoXmlDocument large;
    // The document is 20000 bytes past the gather limit, so the writer flushes synchronously
    // before its last write. On the closed stream that flush fails, and the continuation hears the
    // failure inside the call.
    FillDocumentOfSize(large, kGoMaxGatheredBytes + 20000);
    StreamCallBackRecord written;
    EXPECT_TRUE(FAILED(GoWriteXmlDocument(large, client.Get(), 5000, nullptr,
                                          new RecordingStreamCallBack(written, client.Get(), m_reactor.Get()))));
    EXPECT_EQ(1, written.calls);
    EXPECT_EQ(TRUE, written.synchronous);
    EXPECT_TRUE(FAILED(written.result.load()));

    // A short document fails in its last write, whose continuation hears it.
    StreamCallBackRecord small;
    // Resets the client's output position to 0 so the short document is written from the front of
    // the buffer, not behind what the failed write left.
    client->SetOutputPosition(0);
    GoWriteXmlDocument(sent, client.Get(), 5000, nullptr,
                       new RecordingStreamCallBack(small, client.Get(), m_reactor.Get()));
    ASSERT_EQ(WAIT_OBJECT_0, small.done->Wait(5000));
    EXPECT_EQ(1, small.calls);
    EXPECT_TRUE(FAILED(small.result.load()));
}

// A continuation that fails with the library's exception once it has
// finished.
class ThrowingCallBack : public CGoCallBackBase {
public:
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override
    {
        // The base handling runs first, so the throw comes only after the continuation has done
        // its ordinary work.
        CGoCallBackBase::CallBack(hr, synchronous);
        throw CGoException(MakeHResult(0x80041234u), "continuation gave up");
    }
};

TEST_F(StreamTest, AnExceptionPastTheWriterIsTheEntryPointsResult)
{
    CGoRefPtr<CGoPipeStream> client;
    CGoRefPtr<CGoPipeStream> server;
    Connect("throwing", client, server);
    client->Close();
    CGoXmlDocument large;
    FillDocumentOfSize(large, kGoMaxGatheredBytes + 20000);
    vmtest::TestLogCapture log;
    // The exception escapes the continuation inside GoWriteXmlDocument, which catches it, logs its
    // text and returns its code in place of the write's own failure.
    EXPECT_EQ(MakeHResult(0x80041234u), GoWriteXmlDocument(large, client.Get(), 5000, nullptr, new ThrowingCallBack));
    const std::string logged = log.Take();
    EXPECT_NE(std::string::npos, logged.find("Exception occured in GoWriteXmlDocument(pStream): continuation gave up"))
        << logged;
}

}  // namespace
