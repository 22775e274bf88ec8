// Overwriting the stream of a folder's item without deleting it.
#include "encryption/erase/BmSecureDeleteStream.h"

#include "encryption/erase/BmSimpleErase.h"
#include "encryption/erase/Bm_VSITR_Erase.h"
#include "platform/FileAttributes.h"
#include "platform/TextConv.h"
#include "tests/encryption/erase/EraseTestFiles.h"
#include "tests/encryption/erase/IoRecorder.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace erasetest;

// Marks each request for a pass among the recorded flushes.
class PassMarkingMethod : public IBmSecureDeleteMethod {
public:
    // Tests BmSecureDeleteStream, which overwrites an item named relative to a ShellFolder and
    // leaves it in place. The fixture makes a "folder" directory in a scratch folder and wraps it
    // in m_folder. Each test writes an item there and calls the function with a method or with
    // nullptr. PassMarkingMethod forwards every call to an inner method and records a pass marker
    // in the IoRecorder before each NextPass. The eraser's recorded flushes can then be placed
    // between passes. The tests check the final bytes, the pass and flush order, the default
    // method and which items are refused.
    explicit PassMarkingMethod(IBmSecureDeleteMethod& inner) : m_inner(inner) {}

    BYTE* GetBuffer(DWORD size) override { return m_inner.GetBuffer(size); }
    bool NextPass() override
    {
        // Marked before forwarding, so the final request that finds no pass left is recorded too.
        IoRecorder::Mark({IoEvent::Kind::kPass});
        return m_inner.NextPass();
    }
    DWORD GetBufferSize() const override { return m_inner.GetBufferSize(); }
    bool Failed() const override { return m_inner.Failed(); }

private:
    // Held by reference; the inner method must outlive the wrapper.
    IBmSecureDeleteMethod& m_inner;
};

class BmSecureDeleteStreamTest : public ::testing::Test {
protected:
    std::string Item(const std::string& name) const { return m_scratch.Path() + "/folder/" + name; }

    void SetUp() override { std::filesystem::create_directories(m_scratch.Path() + "/folder"); }

    vmtest::TestScratchFolder m_scratch{"vmerase-stream"};
    vmplat::ShellFolder m_folder{m_scratch.Path() + "/folder"};
};

TEST_F(BmSecureDeleteStreamTest, TheStreamHoldsTheLastPassInWholeBlocksAndStays)
{
    struct Case {
        const char* name;
        std::size_t size;
        std::unique_ptr<IBmSecureDeleteMethod> method;
        std::size_t erasedSize;
    };
    // With 4096-byte blocks, 5000 bytes become two blocks, 8192. 100 bytes become one block even
    // though the method was built with 512. 0 stays empty. Simple's one pass and VSITR's last pass
    // are both 0xAA.
    Case cases[] = {
        {"seven passes over part of a block", 5000, std::make_unique<CBm_VSITR_Erase>(0), 8192},
        {"the method's own buffer size is not used", 100, std::make_unique<CBmSimpleErase>(512), 4096},
        {"whole blocks", 8192, std::make_unique<CBmSimpleErase>(0), 8192},
        {"an empty file", 0, std::make_unique<CBmSimpleErase>(0), 0},
    };
    for (Case& c : cases) {
        const std::string path = Item("file");
        // Each case first writes its own original bytes under the same name before erasing it.
        WriteAll(path, Original(c.size));
        EXPECT_TRUE(BmSecureDeleteStream(L"file", m_folder, c.method.get())) << c.name;
        // The item is still there after the call, holding the last pattern over whole blocks.
        EXPECT_EQ(ReadAll(path), Bytes(c.erasedSize, 0xAA)) << c.name;
    }
}

TEST_F(BmSecureDeleteStreamTest, EachPassReachesTheDeviceBeforeTheNextBegins)
{
    WriteAll(Item("file"), Original(5000));
    CBm_VSITR_Erase inner(0);
    PassMarkingMethod method(inner);
    std::vector<IoEvent::Kind> kinds;
    {
        IoRecorder recorder;
        ASSERT_TRUE(BmSecureDeleteStream(L"file", m_folder, &method));
        for (const IoEvent& event : recorder.Events()) kinds.push_back(event.kind);
    }
    std::vector<IoEvent::Kind> expected;
    // Seven VSITR passes, each followed by exactly one flush before the next request.
    for (int pass = 0; pass < 7; ++pass) expected.insert(expected.end(), {IoEvent::Kind::kPass, IoEvent::Kind::kFlush});
    expected.push_back(IoEvent::Kind::kPass);  // the request that finds no pass left
    EXPECT_EQ(kinds, expected);
}

TEST_F(BmSecureDeleteStreamTest, WithoutAMethodTheDefaultOneWrites)
{
    const std::string path = Item("file");
    WriteAll(path, Original(4096));
    ASSERT_TRUE(BmSecureDeleteStream(L"file", m_folder, nullptr));
    // Its last pass is random: neither the old bytes nor a fill.
    const Bytes erased = ReadAll(path);
    ASSERT_EQ(erased.size(), 4096u);
    EXPECT_NE(erased, Original(4096));
    // A random pass is no single repeated byte.
    EXPECT_FALSE(std::all_of(erased.begin(), erased.end(), [&](BYTE b) { return b == erased.front(); }));
}

TEST_F(BmSecureDeleteStreamTest, ItemsWithoutAStreamOfTheFolderAreRefused)
{
    const Bytes original = Original(100);
    WriteAll(Item("read-only"), original);
    ASSERT_TRUE(vmplat::SetFileAttributes(Item("read-only"), FILE_ATTRIBUTE_READONLY));
    WriteAll(m_scratch.Path() + "/outside", original);
    std::filesystem::create_directories(Item("subfolder"));
    // A named pipe exists in the folder but is no regular stream.
    ASSERT_EQ(::mkfifo(Item("fifo").c_str(), 0600), 0);
    // A link's target is no stream of the folder's, and is never written.
    ASSERT_EQ(::symlink((m_scratch.Path() + "/outside").c_str(), Item("link").c_str()), 0);

    // Covers a missing name, a read-only file, a folder, a pipe, a link, empty and dot names, and
    // paths that leave the folder or pass through a subfolder back into it. Each must be refused.
    for (const wchar_t* item : {L"missing", L"read-only", L"subfolder", L"fifo", L"link", L"", L".", L"..",
                                L"../outside", L"subfolder/../read-only"}) {
        CBmSimpleErase method(0);
        EXPECT_FALSE(BmSecureDeleteStream(item, m_folder, &method)) << vmplat::WideToUtf8(item);
    }
    // Refusal writes nothing: the read-only file and the link's target keep their bytes, and the
    // missing name is not created.
    EXPECT_EQ(ReadAll(Item("read-only")), original);
    EXPECT_EQ(ReadAll(m_scratch.Path() + "/outside"), original);
    EXPECT_FALSE(std::filesystem::exists(Item("missing")));
}

}  // namespace
