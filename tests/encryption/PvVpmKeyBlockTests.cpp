/*
 * Tests the key block stored in repository XML. It is a Keys element holding a Size and a base64
 * Blob, then a Deks element holding one child per DEK in the same form. ReadXml needs a readable
 * Keys element and leaves the existing DEKs untouched when it lacks one. It takes Deks children of
 * any name and, on a DEK it cannot read, keeps those read before it. WriteXml always writes both
 * Keys and Deks and leaves out Blob for empty buffers.
 */
#include "encryption/repository/PvVpmKeyBlock.h"

#include "PvVpmXmlTestSupport.h"
#include "encryption/base/VmHResult.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pvvpmtest::InnerText;
using pvvpmtest::ParseBody;

// Parses content into a document body and reads the block from that body.
HRESULT ReadKeyBlockFrom(CPvVpmKeyBlock& block, const std::string& content)
{
    auto document = ParseBody(content);
    return block.ReadXml(document->GetBody());
}

std::vector<BYTE> BytesOf(const CVmByteBuffer& buffer)
{
    return std::vector<BYTE>(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

std::vector<std::vector<BYTE>> DekBytes(const CPvVpmKeyBlock& block)
{
    std::vector<std::vector<BYTE>> deks;
    for (const CVmByteBuffer& dek : block.GetDeks()) {
        deks.push_back(BytesOf(dek));
    }
    return deks;
}

// A block holding one Dek {9}, to see what a failed read leaves.
CPvVpmKeyBlock PrefilledKeyBlock()
{
    CPvVpmKeyBlock block;
    const BYTE dek[] = {9};
    block.AddDek(dek, 1);
    return block;
}

TEST(PvVpmKeyBlock, ReadTable)
{
    const std::string keys = "<Keys><Size>3</Size><Blob>AQID</Blob></Keys>";
    struct Case {
        const char* what;
        std::string content;
        HRESULT result;
        std::vector<std::vector<BYTE>> deks;
    };
    // A missing Keys element, or one without its Blob, fails before the DEKs are touched, leaving
    // {9}. An unreadable DEK stops the read after the DEKs before it.
    const Case cases[] = {
        {"keys and deks",
         keys + "<Deks><Dek><Size>1</Size><Blob>BQ==</Blob></Dek><Dek><Size>2</Size><Blob>BgY=</Blob>"
                "</Dek></Deks>",
         S_OK,
         {{5}, {6, 6}}},
        {"deks of any element name",
         keys + "<Deks><X><Size>1</Size><Blob>BQ==</Blob></X><Dek><Size>0</Size></Dek></Deks>",
         S_OK,
         {{5}, {}}},
        {"no Deks", keys, S_OK, {}},
        {"no Keys", "<Deks><Dek><Size>1</Size><Blob>BQ==</Blob></Dek></Deks>", VM_E_XML_VALUE, {{9}}},
        {"unreadable Keys", "<Keys><Size>3</Size></Keys><Deks></Deks>", VM_E_XML_VALUE, {{9}}},
        {"second Dek unreadable",
         keys + "<Deks><Dek><Size>1</Size><Blob>BQ==</Blob></Dek><Dek><Size>2</Size></Dek><Dek><Size>0</Size></Dek>"
                "</Deks>",
         VM_E_XML_VALUE,
         {{5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a block already holding DEK {9}, so the expected list shows
        // whether a read replaced, kept or partly filled the DEKs.
        CPvVpmKeyBlock block = PrefilledKeyBlock();
        EXPECT_EQ(c.result, ReadKeyBlockFrom(block, c.content));
        EXPECT_EQ(c.deks, DekBytes(block));
    }
}

TEST(PvVpmKeyBlock, WrittenAndReadAgainKeepsKeysAndDeksInOrder)
{
    CPvVpmKeyBlock block;
    const std::vector<BYTE> keys(1024, 0xA5);
    block.SetKeys(CVmByteBuffer(keys.data(), static_cast<DWORD>(keys.size())));
    const BYTE first[] = {1, 2, 3};
    const BYTE second[] = {4};
    block.AddDek(first, sizeof first);
    block.AddDek(second, sizeof second);
    // A null, zero-length DEK is kept as an empty entry and written without a Blob.
    block.AddDek(nullptr, 0);
    ASSERT_EQ(3, block.GetDekCount());

    CGoXmlTag element("KB");
    ASSERT_EQ(S_OK, block.WriteXml(&element));
    const std::string text = InnerText(&element);
    // Keys comes first in the written text, at offset 0.
    EXPECT_EQ(0u, text.find("<Keys><Size>1024</Size><Blob>"));
    EXPECT_NE(std::string::npos,
              text.find("</Keys><Deks><Dek><Size>3</Size><Blob>AQID</Blob></Dek>"
                        "<Dek><Size>1</Size><Blob>BA==</Blob></Dek><Dek><Size>0</Size></Dek></Deks>"));

    CPvVpmKeyBlock read;
    ASSERT_EQ(S_OK, read.ReadXml(&element));
    EXPECT_EQ(keys, BytesOf(read.GetKeys()));
    EXPECT_EQ((std::vector<std::vector<BYTE>>{{1, 2, 3}, {4}, {}}), DekBytes(read));
}

TEST(PvVpmKeyBlock, EmptyBlockWritesKeysAndAnEmptyDeks)
{
    CPvVpmKeyBlock block = PrefilledKeyBlock();
    // Clear removes the DEK added by PrefilledKeyBlock.
    block.Clear();
    EXPECT_EQ(0, block.GetDekCount());
    CGoXmlTag element("KB");
    ASSERT_EQ(S_OK, block.WriteXml(&element));
    // An empty block still writes Keys with size 0 and no Blob, followed by an empty Deks.
    EXPECT_EQ("<Keys><Size>0</Size></Keys><Deks></Deks>", InnerText(&element));
}

TEST(PvVpmKeyBlock, CopiesAreIndependent)
{
    CPvVpmKeyBlock original = PrefilledKeyBlock();
    CPvVpmKeyBlock copy;
    // Copy assignment gives the copy its own DEKs, so clearing the original leaves the copy
    // intact.
    copy = original;
    original.Clear();
    EXPECT_EQ((std::vector<std::vector<BYTE>>{{9}}), DekBytes(copy));
}

}  // namespace
