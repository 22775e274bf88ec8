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

#include <string>

namespace {

using vmtest::RecordingStreamCallBack;
using vmtest::StreamCallBackRecord;
using vmtest::StreamTest;
using vmtest::XmlBytes;

// A document whose text is exactly `size` bytes long.
void FillDocument(CGoXmlDocument& document, std::size_t size)
{
    CGoXmlTag* data = document.GetBody()->AddChild("Data");
    const std::size_t empty = XmlBytes(document).size();
    data->Text().Assign(std::string(size - empty, 'x').c_str());
    ASSERT_EQ(size, XmlBytes(document).size());
}

void Send(CGoPipeStream* stream, const std::string& bytes)
{
    DWORD length = static_cast<DWORD>(bytes.size());
    ASSERT_EQ(S_OK, stream->WriteToOutputBuffer(bytes.data(), &length, 5000));
    ASSERT_EQ(S_OK, stream->FlushOutputBuffer(5000, nullptr, nullptr));
}

TEST_F(StreamTest, ADocumentOfThreeBuffersLeavesAsThreeFramesAndIsReadAsOne)
{
    GoGetTrafficEncryptionManager().Init();
    CGoRefPtr<CGoPipeStream> client;
    CGoRefPtr<CGoPipeStream> server;
    Connect("frames", client, server);
    for (CGoPipeStream* stream : {client.Get(), server.Get()}) {
        ASSERT_EQ(S_OK, stream->SetEncryptionMethod(kGoTrafficMethodZip));
        stream->SetFlags(kGoStreamEncrypted, true);
    }
    CGoXmlDocument sent;
    FillDocument(sent, 20000);

    StreamCallBackRecord written;
    {
        vmtest::OverlappedCounter counter;
        ASSERT_EQ(S_OK, GoWriteXmlDocument(sent, client.Get(), 5000, nullptr,
                                           new RecordingStreamCallBack(written, client.Get(), m_reactor.Get())));
        ASSERT_EQ(WAIT_OBJECT_0, written.done->Wait(5000));
        EXPECT_EQ(3, counter.writes);  // two full buffers at once, the rest through the reactor
    }
    EXPECT_EQ(S_OK, written.result);
    EXPECT_EQ(FALSE, written.synchronous);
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
    Send(client.Get(), XmlBytes(first) + XmlBytes(second));

    vmtest::OverlappedCounter counter;
    CGoXmlDocument received;
    EXPECT_EQ(S_OK, GoReadXmlDocument(received, server.Get(), 5000, nullptr, nullptr));
    EXPECT_EQ(XmlBytes(first), XmlBytes(received));
    EXPECT_EQ(1, counter.reads);

    StreamCallBackRecord read;
    EXPECT_EQ(S_OK, GoReadXmlDocument(received, server.Get(), 5000, nullptr,
                                      new RecordingStreamCallBack(read, server.Get(), m_reactor.Get())));
    EXPECT_EQ(1, read.calls);  // done before the call returned
    EXPECT_EQ(TRUE, read.synchronous);
    EXPECT_EQ(S_OK, read.result);
    EXPECT_EQ(XmlBytes(second), XmlBytes(received));
    EXPECT_EQ(1, counter.reads);
}

TEST_F(StreamTest, ABrokenDocumentFailsTheReadAndLeavesItEmpty)
{
    vmtest::TestLogCapture log;
    CGoRefPtr<CGoPipeStream> client;
    CGoRefPtr<CGoPipeStream> server;
    Connect("broken", client, server);
    Send(client.Get(), "<?xml version=\"1.0\"?><Other><Body></Body></Other>");
    CGoXmlDocument received;
    received.GetBody()->AddChild("Old");
    EXPECT_EQ(E_FAIL, GoReadXmlDocument(received, server.Get(), 5000, nullptr, nullptr));
    EXPECT_EQ(XmlBytes(CGoXmlDocument()), XmlBytes(received));

    // The peer goes in the middle of a document: the refill brings nothing.
    Send(client.Get(), "<?xml version=\"1.0\"?><Xml><Bo");
    client->Close();
    EXPECT_EQ(E_FAIL, GoReadXmlDocument(received, server.Get(), 5000, nullptr, nullptr));
    EXPECT_EQ(XmlBytes(CGoXmlDocument()), XmlBytes(received));
}

TEST_F(StreamTest, AnAdapterWorksOneWayOnly)
{
    vmtest::TestLogCapture log;
    CGoRefPtr<CGoPipeStream> client;
    CGoRefPtr<CGoPipeStream> server;
    Connect("adapters", client, server);
    char buffer[4] = {};
    int done = 7;
    CGoXmlStreamEx writing(client.Get(), 5000, true);
    EXPECT_EQ(E_FAIL, writing.Read(buffer, 4, &done));
    EXPECT_EQ(0, done);
    EXPECT_NE(std::string::npos, log.Take().find("CGoXmlStreamEx::Read(): m_toWrite != 0"));
    CGoXmlStreamEx reading(server.Get(), 5000, false);
    done = 7;
    EXPECT_EQ(E_FAIL, reading.Write("abcd", 4, &done));
    EXPECT_EQ(0, done);
    EXPECT_NE(std::string::npos, log.Take().find("CGoXmlStreamEx::Write(): m_toWrite == 0"));
    EXPECT_EQ(0u, client->GetOutputPosition());
}

TEST_F(StreamTest, AFailedWriteReachesTheContinuationOnce)
{
    vmtest::TestLogCapture log;
    CGoXmlDocument sent;
    sent.GetBody()->AddChild("Untouched");
    const std::string bytes = XmlBytes(sent);
    EXPECT_EQ(E_FAIL, GoWriteXmlDocument(sent, nullptr, 5000, nullptr, nullptr));
    EXPECT_EQ(bytes, XmlBytes(sent));

    // On a closed stream the first full buffer fails, before the last
    // write that would carry the continuation: it hears the failure here.
    CGoRefPtr<CGoPipeStream> client;
    CGoRefPtr<CGoPipeStream> server;
    Connect("closed", client, server);
    client->Close();
    CGoXmlDocument large;
    FillDocument(large, 20000);
    StreamCallBackRecord written;
    EXPECT_TRUE(FAILED(GoWriteXmlDocument(large, client.Get(), 5000, nullptr,
                                          new RecordingStreamCallBack(written, client.Get(), m_reactor.Get()))));
    EXPECT_EQ(1, written.calls);
    EXPECT_EQ(TRUE, written.synchronous);
    EXPECT_TRUE(FAILED(written.result.load()));

    // A short document fails in its last write, whose continuation hears it.
    StreamCallBackRecord small;
    client->SetOutputPosition(0);
    GoWriteXmlDocument(sent, client.Get(), 5000, nullptr,
                       new RecordingStreamCallBack(small, client.Get(), m_reactor.Get()));
    ASSERT_EQ(WAIT_OBJECT_0, small.done->Wait(5000));
    EXPECT_EQ(1, small.calls);
    EXPECT_TRUE(FAILED(small.result.load()));
}

}  // namespace
