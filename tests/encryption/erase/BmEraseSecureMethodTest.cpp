// covers BmEraseSecureMethodBase and the five erase methods built on it.
// Their pass tables, the pattern buffer and its restart.
#include "encryption/erase/BmGutmannErase.h"
#include "encryption/erase/BmSimpleErase.h"
#include "encryption/erase/Bm_DoD_Erase.h"
#include "encryption/erase/Bm_DoD_II_Erase.h"
#include "encryption/erase/Bm_VSITR_Erase.h"
#include "tests/encryption/erase/EraseTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using erasetest::IsUniform;

// Marks a random pass in the expected tables.
constexpr int kRandom = -1;

// Checks the five erase methods against tables of the byte each pass fills, with kRandom marking
// passes whose bytes must vary and differ from the previous random pass. Methods() holds one case
// per method: a name, a factory taking the buffer size, and the expected table. The parameterized
// suite runs once per case and is named after it. RunPasses asks for a buffer once and copies it
// after every granted pass until NextPass returns false. Single tests cover the kept buffer size,
// the state before the first buffer, a restart in mid-run and buffer alignment.
struct MethodCase {
    const char* name;
    std::function<std::unique_ptr<CBmEraseSecureMethodBase>(DWORD)> make;
    // Fill byte of each pass in order, or kRandom; its length is the number of passes NextPass
    // must grant before it returns false.
    std::vector<int> passes;
};

template <class Method>
std::unique_ptr<CBmEraseSecureMethodBase> Make(DWORD bufferSize)
{
    return std::make_unique<Method>(bufferSize);
}

const std::vector<MethodCase>& Methods()
{
    static const std::vector<MethodCase> methods = {
        {"Simple", Make<CBmSimpleErase>, {0xAA}},
        {"DoD", Make<CBm_DoD_Erase>, {0x00, 0xFF, kRandom}},
        {"DoD_II", Make<CBm_DoD_II_Erase>, {0x00, 0xFF, kRandom, 0x00, 0xFF, kRandom}},
        {"VSITR", Make<CBm_VSITR_Erase>, {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xAA}},
        {"Gutmann", Make<CBmGutmannErase>, {kRandom, kRandom, kRandom, kRandom, 0x55,    0xAA,    0x92,    0x49,   0x24,
                                            0x00,    0x11,    0x22,    0x33,    0x44,    0x55,    0x66,    0x77,   0x88,
                                            0x99,    0xAA,    0xBB,    0xCC,    0xDD,    0xEE,    0xFF,    0x92,   0x49,
                                            0x24,    0x6D,    0xB6,    0xDB,    kRandom, kRandom, kRandom, kRandom}},
    };
    return methods;
}

// Runs the method to its end over a buffer of the given size and returns the
// buffer after each pass.
std::vector<std::vector<BYTE>> RunPasses(IBmSecureDeleteMethod& method, DWORD size)
{
    std::vector<std::vector<BYTE>> passes;
    // The pointer is taken before any pass and read after each one, so this relies on every pass
    // rewriting the same buffer the method handed out.
    const BYTE* buffer = method.GetBuffer(size);
    while (method.NextPass()) passes.emplace_back(buffer, buffer + size);
    return passes;
}

class EraseMethodTable : public testing::TestWithParam<MethodCase> {};

TEST_P(EraseMethodTable, WritesItsPassesInOrder)
{
    const MethodCase& c = GetParam();
    const auto method = c.make(0);
    EXPECT_EQ(0u, method->GetBufferSize());

    constexpr DWORD kSize = 1024;
    const auto passes = RunPasses(*method, kSize);
    ASSERT_EQ(c.passes.size(), passes.size());
    const std::vector<BYTE>* previousRandom = nullptr;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        SCOPED_TRACE("pass " + std::to_string(i));
        if (c.passes[i] == kRandom) {
            // A random pass must not be one repeated byte; comparing it with its own first byte
            // rules out every uniform fill.
            EXPECT_FALSE(IsUniform(passes[i], passes[i][0]));
            // Drawn afresh each pass, however quickly they follow each other.
            if (previousRandom != nullptr) {
                EXPECT_NE(*previousRandom, passes[i]);
            }
            // Points into passes, which no longer changes size, so it stays valid until the next
            // random pass is compared.
            previousRandom = &passes[i];
        } else {
            EXPECT_TRUE(IsUniform(passes[i], static_cast<BYTE>(c.passes[i])));
        }
    }

    // Done until the next GetBuffer, which starts the table again.
    EXPECT_FALSE(method->NextPass());
    // Asked twice to show the end state holds rather than wrapping round to the first pass.
    EXPECT_FALSE(method->NextPass());
    EXPECT_FALSE(method->Failed());
    // A fresh buffer, here of 16 bytes, yields the whole table again, e.g. 35 passes for Gutmann.
    EXPECT_EQ(c.passes.size(), RunPasses(*method, 16).size());
}

INSTANTIATE_TEST_SUITE_P(Methods, EraseMethodTable, testing::ValuesIn(Methods()),
                         [](const testing::TestParamInfo<MethodCase>& param) { return param.param.name; });

TEST(EraseMethod, KeepsTheBufferSizeItWasGiven)
{
    EXPECT_EQ(4096u, CBmSimpleErase(4096).GetBufferSize());
    EXPECT_EQ(65536u, CBmGutmannErase(65536).GetBufferSize());
}

TEST(EraseMethod, HasNoPassBeforeItsFirstBuffer)
{
    CBm_DoD_Erase method(0);
    EXPECT_FALSE(method.NextPass());
    EXPECT_FALSE(method.Failed());
}

TEST(EraseMethod, NewBufferInTheMiddleOfARunRestartsThePasses)
{
    CBm_VSITR_Erase method(0);
    const BYTE* first = method.GetBuffer(64);
    ASSERT_TRUE(method.NextPass());
    ASSERT_TRUE(method.NextPass());
    // VSITR's table starts 0x00, 0xFF, so after two passes the first buffer holds 0xFF.
    EXPECT_EQ(0xFF, first[0]);

    const BYTE* second = method.GetBuffer(128);
    ASSERT_NE(nullptr, second);
    ASSERT_TRUE(method.NextPass());
    // The pass after the new buffer is the table's first entry, 0x00, not its third.
    EXPECT_TRUE(IsUniform(std::vector<BYTE>(second, second + 128), 0x00));
    int remaining = 0;
    while (method.NextPass()) ++remaining;
    // Seven VSITR passes, less the one just taken, leave six.
    EXPECT_EQ(6, remaining);
}

TEST(EraseMethod, BufferIsAlignedForUnbufferedWrites)
{
    CBmSimpleErase method(0);
    // Sizes such as 1 and 12345 are no multiple of any sector, so the alignment must hold whatever
    // size is asked for.
    for (const DWORD size : {1u, 512u, 4096u, 12345u}) {
        const BYTE* buffer = method.GetBuffer(size);
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(buffer) % CBmEraseSecureMethodBase::kBufferAlignment);
    }
}

}  // namespace
