#include "ZiVir/xmlrpc/base/GoThreadContextTable.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

DWORD* Slot()
{
    DWORD* slot = reinterpret_cast<DWORD*>(1);
    EXPECT_EQ(S_OK, GoGetThreadContextSlot(&slot));
    return slot;
}

TEST(GoThreadContextTable, CountedCreationAndACellPerThread)
{
    EXPECT_EQ(nullptr, Slot());  // no table: nothing to write to

    EXPECT_EQ(S_OK, GoInitThreadContextTable());
    EXPECT_EQ(S_OK, GoInitThreadContextTable());
    DWORD* mine = Slot();
    ASSERT_NE(nullptr, mine);
    EXPECT_EQ(0u, *mine);
    *mine = 0x10001;

    // Another thread has a cell of its own, which starts at 0.
    DWORD* theirs = nullptr;
    DWORD theirValue = 1;
    std::thread other([&] {
        theirs = Slot();
        theirValue = *theirs;
        *theirs = 0x20002;
    });
    other.join();
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(0u, theirValue);
    EXPECT_EQ(0x10001u, *Slot());

    // The first release only counts; the second removes the table.
    EXPECT_EQ(S_OK, GoUninitThreadContextTable());
    EXPECT_EQ(mine, Slot());
    EXPECT_EQ(S_OK, GoUninitThreadContextTable());
    EXPECT_EQ(nullptr, Slot());

    // A new table starts with every cell at 0.
    GoInitThreadContextTable();
    ASSERT_NE(nullptr, Slot());
    EXPECT_EQ(0u, *Slot());
    GoUninitThreadContextTable();
}

}  // namespace
