// covers the XML streams, GoStringStream, the byte counter and completion callbacks (gocallback)
#include "ZiVir/rtl/xml/GoXmlStream.h"

#include "ZiVir/rtl/thread/gocallback.h"
#include "ZiVir/rtl/xml/GoStringStream.h"
#include "ZiVir/rtl/xml/GoXmlByteCounter.h"
#include "ZiVir/rtl/xml/GoXmlDiagStream.h"
#include "ZiVir/rtl/xml/GoXmlFileStream.h"
#include "ZiVir/rtl/xml/GoXmlMemStream.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(GoXmlMemStream, ReadsTheCallersBytes)
{
    const char data[] = "0123456789";
    CGoXmlMemStream stream(data, 10, false);
    char buffer[12] = {};
    int done = -1;
    // Ten bytes are available; this read takes the first four, leaving six.
    EXPECT_EQ(S_OK, stream.Read(buffer, 4, &done));
    EXPECT_EQ(4, done);
    EXPECT_EQ(S_OK, stream.Read(buffer, 0, nullptr));
    // Asking for more than remains still copies the rest and sets the count to the six bytes read,
    // but returns E_FAIL because the full request could not be met.
    EXPECT_EQ(E_FAIL, stream.Read(buffer, 12, &done));  // 6 left
    EXPECT_EQ(6, done);
    EXPECT_EQ("456789", std::string(buffer, 6));
    // At the end, a read returns E_FAIL with a zero count.
    EXPECT_EQ(E_FAIL, stream.Read(buffer, 1, &done));
    EXPECT_EQ(0, done);

    CGoXmlMemStream owning(new BYTE[3]{1, 2, 3}, 3, true);  // freed by the stream
    EXPECT_EQ(S_OK, owning.Read(buffer, 3, nullptr));
}

TEST(GoXmlMemStream, WriteBufferGrows)
{
    {
        CGoXmlMemStream stream;
        // 32384 is the default capacity of a write stream.
        EXPECT_EQ(32384u, stream.GetCapacity());
        const std::vector<char> big(2 * 32384 + 5, 'x');
        int done = 0;
        // This single write of 64773 bytes is larger than twice the capacity, so the test expects
        // the capacity to become 32384 + 64773 = 97157.
        EXPECT_EQ(S_OK, stream.Write(big.data(), static_cast<int>(big.size()), &done));
        EXPECT_EQ(static_cast<int>(big.size()), done);
        EXPECT_EQ(32384u + big.size(), stream.GetCapacity());
    }
    CGoXmlMemStream stream;
    const std::vector<char> part(32000, 'y');
    EXPECT_EQ(S_OK, stream.Write(part.data(), 32000, nullptr));
    EXPECT_EQ(S_OK, stream.Write(part.data(), 1000, nullptr));
    // The 33000 bytes fit in twice the original capacity, so the test expects a capacity of 64768
    // rather than old capacity plus write size.
    EXPECT_EQ(2u * 32384u, stream.GetCapacity());
    EXPECT_EQ(33000u, stream.GetWrittenLength());

    // After TakeBuffer the caller owns the bytes, which are freed here with delete[]. The stream
    // no longer accepts writes.
    std::unique_ptr<BYTE[]> taken(stream.TakeBuffer());
    EXPECT_EQ('y', taken[32999]);
    EXPECT_EQ(E_FAIL, stream.Write("z", 1, nullptr));
}

TEST(GoXmlMemStream, WrongDirectionFailsAndLogs)
{
    vmtest::TestLogCapture log;
    CGoXmlMemStream reader("ab", 2, false);
    int done = -1;
    // A stream built over caller bytes is read-only. Writing to it fails, sets the count to zero
    // and logs an error line that begins with "ERROR ".
    EXPECT_EQ(E_FAIL, reader.Write("x", 1, &done));
    EXPECT_EQ(0, done);
    std::string logged = log.Take();
    EXPECT_EQ(0u, logged.find("ERROR "));
    EXPECT_NE(std::string::npos, logged.find("CGoXmlMemStream::Write(): m_toWrite == 0"));

    CGoXmlMemStream writer;
    char c = 0;
    done = -1;
    EXPECT_EQ(E_FAIL, writer.Read(&c, 1, &done));
    EXPECT_EQ(-1, done);  // a read on a write stream leaves the count alone
    EXPECT_NE(std::string::npos, log.Take().find("CGoXmlMemStream::Read(): m_toWrite != 0"));
}

TEST(GoXmlStringStream, LinesAndReading)
{
    CGoStringStream stream;
    int done = 0;
    // Text written to a CGoStringStream is split at each '\n' into separate stored lines, and the
    // line feed itself is not kept.
    EXPECT_EQ(S_OK, stream.Write("a\nb", 3, &done));
    EXPECT_EQ(3, done);
    ASSERT_EQ(2u, stream.GetLines().size());
    EXPECT_EQ("a", stream.GetLines()[0]);
    EXPECT_EQ("b", stream.GetLines()[1]);

    char buffer[8] = {};
    // Reading returns the stored lines joined with no separator, so "a" and "b" read back as "ab".
    EXPECT_EQ(S_OK, stream.Read(buffer, 2, &done));
    EXPECT_EQ("ab", std::string(buffer, 2));
    EXPECT_EQ(E_FAIL, stream.Read(buffer, 1, &done));
    EXPECT_EQ(0, done);

    stream.AddLine(std::string("cd"));
    // Rewind(false) restarts reading from the first line and keeps the lines, so the added "cd"
    // makes four bytes available. Rewind(true) discards the lines.
    stream.Rewind(false);
    // The request for eight bytes finds only four, so the read returns E_FAIL with a count of
    // four.
    EXPECT_EQ(E_FAIL, stream.Read(buffer, 8, &done));
    EXPECT_EQ(4, done);
    EXPECT_EQ("abcd", std::string(buffer, 4));
    stream.Rewind(true);
    EXPECT_TRUE(stream.GetLines().empty());
}

TEST(GoXmlDiagStream, LogsLinesEndedByALoneLineFeed)
{
    vmtest::TestLogCapture log;
    {
        CGoXmlDiagStream stream;
        // Text is held until a write that is only "\n". That write logs the held text with a
        // two-space indent.
        stream.Write("abc", 3, nullptr);
        stream.Write("\n", 1, nullptr);
        EXPECT_NE(std::string::npos, log.Take().find("  abc\n"));

        stream.Write("def\n", 4, nullptr);  // the line feed is only appended
        EXPECT_EQ("", log.Take());

        int done = 7;
        char c = 0;
        // Reading a diagnostic stream succeeds without touching the count.
        EXPECT_EQ(S_OK, stream.Read(&c, 1, &done));
        EXPECT_EQ(7, done);
    }
    EXPECT_EQ("", log.Take());  // the unended line is dropped

    // A line longer than the buffer is logged in pieces, nothing lost.
    CGoXmlDiagStream stream;
    const std::string longLine(2 * CGoXmlDiagStream::kLineCapacity, 'L');
    stream.Write(longLine.data(), static_cast<int>(longLine.size()), nullptr);
    stream.Write("\n", 1, nullptr);
    const std::string logged = log.Take();
    size_t letters = 0;
    size_t lines = 0;
    for (char c : logged) {
        letters += c == 'L';
        lines += c == '\n';
    }
    EXPECT_EQ(longLine.size(), letters);
    // The long line must arrive whole across three logged line feeds.
    EXPECT_EQ(3u, lines);
}

TEST(GoXmlFileStream, DirectionsEndAndMissingFiles)
{
    const vmtest::TestScratchFolder folder("GoXmlFileStream");
    const std::string path = folder / "GoXmlFileStream.bin";
    {
        // The second argument selects writing. Reads on a writer fail, and writes on a reader
        // fail.
        CGoXmlFileStream writer(path.c_str(), true);
        int done = 0;
        EXPECT_EQ(S_OK, writer.Write("hello", 5, &done));
        EXPECT_EQ(5, done);
        char c = 0;
        EXPECT_EQ(E_FAIL, writer.Read(&c, 1, &done));
        EXPECT_EQ(S_OK, writer.DoFlush());
    }
    {
        CGoXmlFileStream reader(path.c_str(), false);
        char buffer[8] = {};
        int done = 0;
        EXPECT_EQ(S_OK, reader.Read(buffer, 5, &done));
        EXPECT_EQ("hello", std::string(buffer, 5));
        EXPECT_EQ(E_FAIL, reader.Read(buffer, 1, &done));  // past the end
        EXPECT_EQ(E_FAIL, reader.Write("x", 1, &done));
    }
    std::remove(path.c_str());
    // Opening a missing file does not fail at construction; the first read reports E_FAIL.
    CGoXmlFileStream missing(path.c_str(), false);
    char c = 0;
    EXPECT_EQ(E_FAIL, missing.Read(&c, 1, nullptr));
    CGoXmlFileStream unwritable((folder / "no/such/dir/f").c_str(), true);
    // With an uncreatable path, both Write and DoFlush return E_FAIL.
    EXPECT_EQ(E_FAIL, unwritable.Write("x", 1, nullptr));
    EXPECT_EQ(E_FAIL, unwritable.DoFlush());
}

// CountingCallBack counts calls, keeps the last result and appends "C" or "A" to an optional event
// string. It then defers to the base, so the base's parent and reference handling still runs.
class CountingCallBack : public CGoCallBackBase {
public:
    using CGoCallBackBase::CGoCallBackBase;
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override
    {
        ++calls;
        result = hr;
        if (events != nullptr) *events += "C";
        return CGoCallBackBase::CallBack(hr, synchronous);
    }
    void Abandon() override
    {
        if (events != nullptr) *events += "A";
        CGoCallBackBase::Abandon();
    }
    int calls = 0;
    HRESULT result = 1;
    std::string* events = nullptr;  // outlives the callback, which may be deleted
};

// A stream whose flush fails: the callback hears that failure.
class FlushFailure : public CGoStringStream {
public:
    // Only the flush step is replaced, so Flush's handling of the callback is exercised against a
    // fixed failure.
    HRESULT DoFlush() override { return E_ACCESSDENIED; }
};

TEST(GoXmlStreamFlush, CallbackReceivesTheFlushResult)
{
    FlushFailure stream;
    auto* callback = new CountingCallBack;
    // The test holds its own reference, released at the end, while it reads the callback's fields
    // after Flush.
    callback->AddRef();
    // Flush passes DoFlush's result to the callback exactly once and also returns it. With no
    // callback it still returns that result.
    EXPECT_EQ(E_ACCESSDENIED, stream.Flush(callback));
    EXPECT_EQ(1, callback->calls);
    EXPECT_EQ(E_ACCESSDENIED, callback->result);
    EXPECT_EQ(E_ACCESSDENIED, stream.Flush(nullptr));
    callback->Release();
}

TEST(GoCallBackBase, ParentRunsAfterItsLastChild)
{
    std::string parentEvents;
    auto* parent = new CountingCallBack;
    parent->events = &parentEvents;
    auto* first = new CountingCallBack(parent);
    auto* second = new CountingCallBack(parent);
    // Each child built with a parent adds a reference to it, so two children give a count one
    // higher than the two children.
    EXPECT_EQ(3, parent->GetRefCount());
    // A child's CallBack returns its own result and drops its reference on the parent, taking the
    // count from 3 to 2, without running the parent while another child remains.
    EXPECT_EQ(E_FAIL, first->CallBack(E_FAIL, TRUE));
    EXPECT_EQ("", parentEvents);
    EXPECT_EQ(2, parent->GetRefCount());

    // An outside reference keeps the parent from running.
    parent->AddRef();
    auto* third = new CountingCallBack(parent);
    EXPECT_EQ(S_OK, third->CallBack(S_OK, FALSE));
    EXPECT_EQ("", parentEvents);
    parent->Release();

    // The last child runs the parent, with its own result.
    EXPECT_EQ(E_ABORT, second->CallBack(E_ABORT, TRUE));
    EXPECT_EQ("C", parentEvents);

    // A callback with no parent just returns the result it was given.
    auto* lone = new CountingCallBack(nullptr);
    EXPECT_EQ(S_FALSE, lone->CallBack(S_FALSE, TRUE));

    // Abandoning the last child abandons the parent, never calls it.
    std::string rootEvents;
    auto* root = new CountingCallBack;
    root->events = &rootEvents;
    auto* child = new CountingCallBack(root);
    // The parent records "A" and never "C".
    child->Abandon();
    EXPECT_EQ("A", rootEvents);
}

TEST(GoXmlByteCounter, ConcurrentAddsAreNotLost)
{
    CGoXmlByteCounter counter;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&counter] {
            for (int i = 0; i < 1000; ++i) {
                counter.AddWritten(3);
                // Each add is 2^32, so 4000 of them total 4000 × 2^32. This only fits if the
                // totals are kept in 64 bits.
                counter.AddRead(0x100000000ULL);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    ULONGLONG written = 0;
    ULONGLONG read = 0;
    counter.FetchAndReset(&written, &read);
    // Four threads each add 3 a thousand times, giving 12000, so no concurrent add may be lost.
    EXPECT_EQ(12000u, written);
    EXPECT_EQ(4000ULL * 0x100000000ULL, read);
}

}  // namespace
