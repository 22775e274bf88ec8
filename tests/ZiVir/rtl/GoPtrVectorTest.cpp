// covers GoPtrVector and the ordered map (GoMap)
#include "ZiVir/rtl/object/GoMap.h"
#include "ZiVir/rtl/object/GoPtrVector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Counts live instances through construction, copying and destruction. The counter is static, so
// each test resets it.
struct Counted {
    static inline int alive = 0;
    explicit Counted(int v) : value(v) { ++alive; }
    Counted(const Counted& o) : value(o.value) { ++alive; }
    ~Counted() { --alive; }
    int value;
};

struct Base {
    virtual ~Base() = default;
    virtual Base* Clone() const = 0;
    virtual std::string Name() const = 0;
};

struct Derived : Base {
    explicit Derived(std::string n) : name(std::move(n)) {}
    Base* Clone() const override { return new Derived(*this); }
    std::string Name() const override { return "derived:" + name; }
    std::string name;
};

TEST(GoPtrVector, OwningRemovalClearingAndDestruction)
{
    Counted::alive = 0;
    {
        CGoPtrVector<Counted> v(true, 0);
        for (int i = 0; i < 4; ++i) v.Add(new Counted(i));
        // On an owning vector, RemoveAt deletes the element and shifts later ones down. DeleteAt
        // deletes the element but keeps its slot as null.
        v.RemoveAt(1);
        EXPECT_EQ(3, Counted::alive);
        ASSERT_EQ(3, v.GetCount());
        EXPECT_EQ(0, v[0]->value);
        EXPECT_EQ(2, v[1]->value);
        EXPECT_EQ(3, v[2]->value);

        v.DeleteAt(0);
        EXPECT_EQ(2, Counted::alive);
        EXPECT_EQ(3, v.GetCount());
        EXPECT_EQ(nullptr, v[0]);
        v.RemoveAt(7);  // out of range: nothing happens
        EXPECT_EQ(3, v.GetCount());
    }
    EXPECT_EQ(0, Counted::alive);  // null slots skipped, the rest deleted

    CGoPtrVector<Counted> keep(true, 0);
    keep.Add(new Counted(1));
    keep.reserve(16);
    // Clear(false) deletes the elements but keeps the storage; Clear(true) also releases it.
    keep.Clear(false);
    EXPECT_EQ(0, Counted::alive);
    EXPECT_GE(keep.capacity(), 16u);
    keep.Add(new Counted(2));
    keep.Clear(true);
    EXPECT_EQ(0u, keep.capacity());
}

TEST(GoPtrVector, BorrowingDeletesNothing)
{
    Counted::alive = 0;
    auto a = std::make_unique<Counted>(1);
    {
        // A non-owning vector never deletes. The same pointer can be added twice and removed
        // without being freed.
        CGoPtrVector<Counted> v(false, 2);
        EXPECT_EQ(2, v.GetCount());
        v.Add(a.get());
        v.RemoveAt(2);
        v.Add(a.get());
    }
    EXPECT_EQ(1, Counted::alive);
}

TEST(GoPtrVector, CopyingAnOwningVectorMakesIndependentCopiesWithoutSlicing)
{
    CGoPtrVector<Base> source(true, 0);
    source.Add(new Derived("a"));
    source.Add(nullptr);
    source.Add(new Derived("c"));

    CGoPtrVector<Base> target(false, 0);
    // Assigning from an owning vector makes the target owning. It copies each element through
    // Clone, so the Derived type survives, and copies null slots as null.
    target = source;
    EXPECT_TRUE(target.IsOwning());
    ASSERT_EQ(3, target.GetCount());
    EXPECT_NE(source[0], target[0]);
    EXPECT_EQ("derived:a", target[0]->Name());
    EXPECT_EQ(nullptr, target[1]);
    EXPECT_EQ("derived:c", target[2]->Name());

    CGoPtrVector<Base> constructed(source);
    EXPECT_NE(source[2], constructed[2]);
    EXPECT_EQ("derived:c", constructed[2]->Name());

    Counted::alive = 0;
    // Counted has no Clone, so it is copy-constructed, and the count rises to two live objects.
    CGoPtrVector<Counted> plain(true, 0);
    plain.Add(new Counted(5));
    CGoPtrVector<Counted> plainCopy(true, 0);
    plainCopy = plain;
    EXPECT_EQ(2, Counted::alive);
    EXPECT_EQ(5, plainCopy[0]->value);
}

TEST(GoMap, Lookup)
{
    CGoMap<int, std::string> map;
    map[3] = "three";
    std::string out = "untouched";
    // A failed lookup leaves the output untouched. A null output pointer just tests whether the
    // key is present.
    EXPECT_FALSE(map.Lookup(4, &out));
    EXPECT_EQ("untouched", out);
    EXPECT_TRUE(map.Lookup(3, nullptr));
    EXPECT_TRUE(map.Lookup(3, &out));
    EXPECT_EQ("three", out);
}

}  // namespace
