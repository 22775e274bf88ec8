// covers the object model (GoUnknown) and the class manager (GoClassManager)
#include "ZiVir/rtl/component/GoUnknown.h"

#include "ZiVir/rtl/component/GoClassFactoryFor.h"
#include "ZiVir/rtl/component/GoClassManager.h"

#include <gtest/gtest.h>

namespace {

constexpr GUID kIidFoo = {0x11111111u, 0x1111u, 0x1111u, {1, 1, 1, 1, 1, 1, 1, 1}};
constexpr GUID kIidBar = {0x22222222u, 0x2222u, 0x2222u, {2, 2, 2, 2, 2, 2, 2, 2}};
constexpr GUID kIidMissing = {0x33333333u, 0x3333u, 0x3333u, {3, 3, 3, 3, 3, 3, 3, 3}};

class IFoo : public CGoUnknown {
public:
    virtual int Foo() = 0;
};

class IBar : public CGoUnknown {
public:
    virtual int Bar() = 0;
};

// Two interfaces, so that the second one lies at a non-zero offset.
class CFooBar final : public CGoUnknownImpl, public IFoo, public IBar {
public:
    explicit CFooBar(int tag, int* destroyed = nullptr) : m_tag(tag), m_destroyed(destroyed) {}
    ~CFooBar() override
    {
        if (m_destroyed != nullptr) ++*m_destroyed;
    }

    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const GoInterfaceMapEntry map[] = {
            {&kIidFoo, GoInterfaceOffset<IFoo>(this)},
            {&kIidBar, GoInterfaceOffset<IBar>(this)},
            {nullptr, kGoInterfaceMapEnd},
        };
        return InternalQueryInterface(this, map, iid, out);
    }
    ULONG AddRef() override { return InternalAddRef(); }
    ULONG Release() override { return InternalRelease(); }

    int Foo() override { return m_tag; }
    int Bar() override { return -m_tag; }

private:
    int m_tag;
    int* m_destroyed;
};

// A factory of CFooBar objects that carry the tag.
template <int Tag>
CGoUnknown* CreateFactory()
{
    return CGoClassFactoryFor<CFooBar, Tag>::Create();
}

// An object that does not answer the factory interface.
CGoUnknown* CreateNoFactory() { return static_cast<IFoo*>(new CFooBar(0)); }

GUID Clsid(BYTE first, BYTE last)
{
    GUID clsid{0x44444444u, 0x4444u, 0x4444u, {4, 4, 4, 4, 4, 4, 4, 4}};
    reinterpret_cast<BYTE*>(&clsid)[0] = first;
    clsid.Data4[7] = last;
    return clsid;
}

// The tag of the object that the class id creates, or 0 when none is made.
int CreatedTag(const GUID& clsid)
{
    void* out = reinterpret_cast<void*>(1);
    const HRESULT hr = GoCreateInstance(clsid, kIidFoo, &out);
    if (hr != S_OK) {
        EXPECT_EQ(E_FAIL, hr);
        EXPECT_EQ(nullptr, out);
        return 0;
    }
    auto* foo = static_cast<IFoo*>(out);
    const int tag = foo->Foo();
    foo->Release();
    return tag;
}

TEST(GoUnknown, QueryInterfaceAndReferenceCounts)
{
    const LONG baseline = CGoUnknownImpl::GetLiveObjectCount();
    int destroyed = 0;
    auto* object = new CFooBar(7, &destroyed);
    EXPECT_EQ(baseline + 1, CGoUnknownImpl::GetLiveObjectCount());
    EXPECT_EQ(1u, static_cast<IFoo*>(object)->AddRef());

    void* out = nullptr;
    ASSERT_EQ(S_OK, static_cast<IFoo*>(object)->QueryInterface(kIidBar, &out));
    auto* bar = static_cast<IBar*>(out);
    EXPECT_EQ(static_cast<IBar*>(object), bar);
    EXPECT_NE(static_cast<void*>(object), out);
    EXPECT_EQ(-7, bar->Bar());

    ASSERT_EQ(S_OK, bar->QueryInterface(kIidFoo, &out));
    EXPECT_EQ(static_cast<IFoo*>(object), out);
    EXPECT_EQ(7, static_cast<IFoo*>(out)->Foo());

    // An interface the map lacks gives null and no reference.
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, bar->QueryInterface(kIidMissing, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(E_POINTER, bar->QueryInterface(kIidFoo, nullptr));

    // One from AddRef and two from the successful queries.
    EXPECT_EQ(4u, bar->AddRef());
    EXPECT_EQ(3u, bar->Release());
    EXPECT_EQ(2u, bar->Release());
    EXPECT_EQ(1u, static_cast<IFoo*>(object)->Release());
    EXPECT_EQ(0, destroyed);
    EXPECT_EQ(0u, static_cast<IFoo*>(object)->Release());
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ(baseline, CGoUnknownImpl::GetLiveObjectCount());
}

class ClassManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_baseline = CGoUnknownImpl::GetLiveObjectCount();
        ASSERT_EQ(S_OK, GoInitClassManager());
    }
    void TearDown() override
    {
        GoShutdownClassManager();
        // Stopping releases every factory.
        EXPECT_EQ(m_baseline, CGoUnknownImpl::GetLiveObjectCount());
    }

    LONG m_baseline = 0;
};

TEST(ClassManager, NothingWorksBeforeTheStart)
{
    const GUID clsid = Clsid(1, 1);
    const GoClassRegistration table[] = {{&clsid, CreateFactory<1>}, {nullptr, nullptr}};
    const LONG baseline = CGoUnknownImpl::GetLiveObjectCount();
    EXPECT_EQ(E_FAIL, GoRegisterClasses(table));
    CGoClassFactory* factory = reinterpret_cast<CGoClassFactory*>(1);
    EXPECT_EQ(E_FAIL, GoGetClassObject(clsid, &factory));
    EXPECT_EQ(nullptr, factory);
    EXPECT_EQ(0, CreatedTag(clsid));
    EXPECT_EQ(S_OK, GoShutdownClassManager());  // a stop without a start changes nothing
    EXPECT_EQ(baseline, CGoUnknownImpl::GetLiveObjectCount());
}

TEST_F(ClassManagerTest, RegisteredFactoriesCreateUnregisteredClassesFail)
{
    // Class ids that differ in their first and last bytes, registered out of
    // order: each must still be found by the sorted look-up.
    const GUID ids[] = {Clsid(9, 1), Clsid(2, 7), Clsid(5, 5), Clsid(2, 3), Clsid(0, 9)};
    const GoClassRegistration table[] = {
        {&ids[0], CreateFactory<1>}, {&ids[1], CreateFactory<2>}, {&ids[2], CreateFactory<3>},
        {&ids[3], CreateFactory<4>}, {&ids[4], CreateFactory<5>}, {nullptr, nullptr},
    };
    ASSERT_EQ(S_OK, GoRegisterClasses(table));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(i + 1, CreatedTag(ids[i])) << i;

    EXPECT_EQ(0, CreatedTag(Clsid(5, 6)));
    EXPECT_EQ(0, CreatedTag(Clsid(10, 0)));

    // The factory comes with one reference for the caller.
    CGoClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, GoGetClassObject(ids[2], &factory));
    ASSERT_NE(nullptr, factory);
    void* out = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(kIidBar, &out));
    EXPECT_EQ(-3, static_cast<IBar*>(out)->Bar());
    static_cast<IBar*>(out)->Release();
    EXPECT_EQ(1u, factory->Release());

    // Unknown class: no factory, still success.
    factory = reinterpret_cast<CGoClassFactory*>(1);
    EXPECT_EQ(S_OK, GoGetClassObject(Clsid(7, 7), &factory));
    EXPECT_EQ(nullptr, factory);

    // An interface the created object lacks creates nothing.
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_FAIL, GoCreateInstance(ids[0], kIidMissing, &out));
    EXPECT_EQ(nullptr, out);
}

TEST_F(ClassManagerTest, RegisteringAgainReplacesTheFactory)
{
    const GUID a = Clsid(1, 0);
    const GUID b = Clsid(2, 0);
    const GoClassRegistration first[] = {{&b, CreateFactory<2>}, {&a, CreateFactory<1>}, {nullptr, nullptr}};
    ASSERT_EQ(S_OK, GoRegisterClasses(first));
    const LONG registered = CGoUnknownImpl::GetLiveObjectCount();
    EXPECT_EQ(m_baseline + 2, registered);

    const GoClassRegistration again[] = {{&a, CreateFactory<11>}, {nullptr, nullptr}};
    ASSERT_EQ(S_OK, GoRegisterClasses(again));
    EXPECT_EQ(11, CreatedTag(a));
    EXPECT_EQ(2, CreatedTag(b));
    // The old factory was released, not kept beside the new one.
    EXPECT_EQ(registered, CGoUnknownImpl::GetLiveObjectCount());
}

TEST_F(ClassManagerTest, ObjectsThatAreNoFactoryRegisterNothing)
{
    const GUID a = Clsid(1, 0);
    const GUID b = Clsid(2, 0);
    const GoClassRegistration table[] = {{&a, CreateNoFactory}, {&b, CreateFactory<2>}, {nullptr, nullptr}};
    ASSERT_EQ(S_OK, GoRegisterClasses(table));
    EXPECT_EQ(0, CreatedTag(a));
    // The refused object is gone; only b's factory lives.
    EXPECT_EQ(m_baseline + 1, CGoUnknownImpl::GetLiveObjectCount());

    // Nor does such an object take the place of a registered factory.
    const GoClassRegistration replace[] = {{&b, CreateNoFactory}, {nullptr, nullptr}};
    ASSERT_EQ(S_OK, GoRegisterClasses(replace));
    EXPECT_EQ(2, CreatedTag(b));
    EXPECT_EQ(m_baseline + 1, CGoUnknownImpl::GetLiveObjectCount());
}

TEST_F(ClassManagerTest, StartsAndStopsAreCounted)
{
    const GUID a = Clsid(1, 0);
    const GoClassRegistration table[] = {{&a, CreateFactory<1>}, {nullptr, nullptr}};
    ASSERT_EQ(S_OK, GoRegisterClasses(table));
    ASSERT_EQ(S_OK, GoInitClassManager());
    ASSERT_EQ(S_OK, GoShutdownClassManager());
    EXPECT_EQ(1, CreatedTag(a));  // still started once
    ASSERT_EQ(S_OK, GoShutdownClassManager());
    EXPECT_EQ(m_baseline, CGoUnknownImpl::GetLiveObjectCount());
    EXPECT_EQ(0, CreatedTag(a));
    ASSERT_EQ(S_OK, GoInitClassManager());  // balanced by TearDown
    EXPECT_EQ(0, CreatedTag(a));            // a new start begins empty
}

}  // namespace
