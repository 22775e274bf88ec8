/*
 * Checks how objects are saved into and recreated from XML elements. Writing an object that offers
 * IGoXmlPersist stores its class id as a braced clsid attribute and lets Save fill the element; a
 * null object gets an object attribute of "null" instead. Reading takes the class id, creates the
 * object through the class manager set up in the fixture, asks for the requested interface and
 * calls Load. CPoint saves its x value, while CPlain has no persistence and drives the paths that
 * can neither save nor create.
 */
#include "ZiVir/rtl/xml/GoXmlObjectValues.h"

#include "ZiVir/rtl/component/GoClassFactoryFor.h"
#include "ZiVir/rtl/component/GoClassManager.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Fixed ids for the test interface and class; the class id's text form is compared after a write.
constexpr GUID kIidPoint = {0x5A1E0001u, 0x0001u, 0x0001u, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID kClsidPoint = {0x5A1E0002u, 0x0002u, 0x0002u, {8, 7, 6, 5, 4, 3, 2, 1}};

// Test interface giving read and write access to a point's x through a reference.
class IPoint : public CGoUnknown {
public:
    virtual int& X() = 0;
};

// A point that saves its x as a child "x"; Load fails without one.
class CPoint final : public CGoUnknownImpl, public IPoint, public IGoXmlPersist {
public:
    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Interface table for InternalQueryInterface: each entry pairs an id with this object's
        // offset for that base, and a null id ends the table.
        const GoInterfaceMapEntry map[] = {
            {&kIidPoint, GoInterfaceOffset<IPoint>(this)},
            {&IID_IGoXmlPersist, GoInterfaceOffset<IGoXmlPersist>(this)},
            {nullptr, kGoInterfaceMapEnd},
        };
        return InternalQueryInterface(this, map, iid, out);
    }
    ULONG AddRef() override { return InternalAddRef(); }
    ULONG Release() override { return InternalRelease(); }

    int& X() override { return m_x; }

    HRESULT GetClassId(GUID* classId) override
    {
        *classId = kClsidPoint;
        return S_OK;
    }
    // Load fails when the element has no x child, since GoXmlReadInt then returns false.
    HRESULT Load(CGoXmlTag* element) override { return GoXmlReadInt(element, "x", &m_x, 0) ? S_OK : E_FAIL; }
    HRESULT Save(CGoXmlTag* element) override { return GoXmlWriteInt(element, "x", m_x) ? S_OK : E_FAIL; }

private:
    int m_x = 0;
};

// An object that cannot be saved.
class CPlain final : public CGoUnknownImpl, public IPoint {
public:
    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // With no IGoXmlPersist entry, a query for persistence fails, so a writer gets neither a
        // class id nor a Save from this object.
        const GoInterfaceMapEntry map[] = {
            {&kIidPoint, GoInterfaceOffset<IPoint>(this)},
            {nullptr, kGoInterfaceMapEnd},
        };
        return InternalQueryInterface(this, map, iid, out);
    }
    ULONG AddRef() override { return InternalAddRef(); }
    ULONG Release() override { return InternalRelease(); }
    int& X() override { return m_x; }

private:
    int m_x = 0;
};

// The class manager with the point class, and a check that no object leaks.
class GoXmlObjectValues : public testing::Test {
protected:
    void SetUp() override
    {
        // The live count is taken before anything is created, so TearDown can check that every
        // object made in the test was released.
        m_liveBefore = CGoUnknownImpl::GetLiveObjectCount();
        ASSERT_EQ(S_OK, GoInitClassManager());
        // Registration table ending with a null pair; only kClsidPoint has a factory, which
        // creates CPoint.
        const GoClassRegistration table[] = {{&kClsidPoint, &CGoClassFactoryFor<CPoint>::Create}, {nullptr, nullptr}};
        ASSERT_EQ(S_OK, GoRegisterClasses(table));
    }
    void TearDown() override
    {
        // The manager is shut down first, and then the live count must be back at its starting
        // value.
        GoShutdownClassManager();
        EXPECT_EQ(m_liveBefore, CGoUnknownImpl::GetLiveObjectCount());
    }

    LONG m_liveBefore = 0;
};

TEST_F(GoXmlObjectValues, NullObjectRoundTrip)
{
    CGoXmlTag parent("p");
    EXPECT_TRUE(GoXmlWriteObject(&parent, "Target", nullptr));
    CGoXmlTag* element = parent.FindChild("Target");
    ASSERT_NE(nullptr, element);
    std::string marker;
    EXPECT_TRUE(element->GetAttribute("object", marker));
    EXPECT_EQ("null", marker);
    EXPECT_EQ(nullptr, element->FindAttribute("clsid"));

    // A non-null starting value shows that reading a null marker actively stores null.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_TRUE(GoXmlReadObject(&parent, "target", kIidPoint, &object));
    EXPECT_EQ(nullptr, object);
}

TEST_F(GoXmlObjectValues, ObjectIsCreatedByItsClassIdAndLoadsItsState)
{
    auto* point = new CPoint;
    point->AddRef();
    point->X() = 42;
    CGoXmlTag parent("p");
    EXPECT_TRUE(GoXmlWriteObject(&parent, "Point", static_cast<IPoint*>(point)));
    // The write ran while the test held the one reference it took, and that reference is given up
    // here, so any reference the write kept would show as a leak in TearDown.
    static_cast<IPoint*>(point)->Release();

    CGoXmlTag* element = parent.FindChild("Point");
    ASSERT_NE(nullptr, element);
    std::string classText;
    EXPECT_TRUE(element->GetAttribute("clsid", classText));
    // The class id is written as braced uppercase hex with the last eight bytes split two then
    // six.
    EXPECT_EQ("{5A1E0002-0002-0002-0807-060504030201}", classText);

    void* read = nullptr;
    // A fresh CPoint is created from the class id, and its Load restores x as 42 from the saved
    // child.
    EXPECT_TRUE(GoXmlReadObject(&parent, "Point", kIidPoint, &read));
    ASSERT_NE(nullptr, read);
    auto* loaded = static_cast<IPoint*>(read);
    EXPECT_EQ(42, loaded->X());
    // The created object comes back with a reference the caller must release.
    loaded->Release();
}

TEST_F(GoXmlObjectValues, ObjectWithoutPersistenceGetsNeitherAttribute)
{
    auto* plain = new CPlain;
    plain->AddRef();
    CGoXmlTag parent("p");
    CGoXmlTag* element = nullptr;
    // GoXmlWriteObjectRef also hands back the element it made.
    EXPECT_TRUE(GoXmlWriteObjectRef(&parent, "Plain", static_cast<IPoint*>(plain), &element));
    ASSERT_NE(nullptr, element);
    EXPECT_EQ(nullptr, element->GetFirstAttribute());
    // Load on CPlain fails because it offers no persistence, even though the element exists.
    EXPECT_FALSE(GoXmlLoadObject(&parent, "Plain", static_cast<IPoint*>(plain)));
    static_cast<IPoint*>(plain)->Release();

    // Without a class id nothing can be created.
    void* object = nullptr;
    // With neither a class id nor a null marker, creation fails and clears the output.
    EXPECT_FALSE(GoXmlCreateObject(&parent, "Plain", kIidPoint, &object));
    EXPECT_EQ(nullptr, object);
}

TEST_F(GoXmlObjectValues, CreationCases)
{
    CGoXmlTag parent("p");
    // This class id is not registered, so no factory is found for it.
    parent.AddChild("Unknown")->SetAttribute("clsid", "{5A1E0003-0003-0003-0000-000000000003}");
    parent.AddChild("NotNull")->SetAttribute("object", "NULL");
    void* object = nullptr;

    // A missing element: nothing to create, and no failure.
    EXPECT_TRUE(GoXmlCreateObject(&parent, "Missing", kIidPoint, &object));
    EXPECT_EQ(nullptr, object);
    // An unknown class: true, no object.
    EXPECT_TRUE(GoXmlCreateObject(&parent, "Unknown", kIidPoint, &object));
    EXPECT_EQ(nullptr, object);
    // Only the exact marker "null" names a null object.
    EXPECT_FALSE(GoXmlCreateObject(&parent, "NotNull", kIidPoint, &object));
}

TEST_F(GoXmlObjectValues, LoadFailsWhenTheObjectRefusesTheElement)
{
    auto* point = new CPoint;
    point->AddRef();
    CGoXmlTag parent("p");
    parent.AddChild("Empty");
    // An element without an x child makes Load fail, and a missing element fails too, unlike
    // GoXmlCreateObject, which succeeds when the element is missing.
    EXPECT_FALSE(GoXmlLoadObject(&parent, "Empty", static_cast<IPoint*>(point)));
    EXPECT_FALSE(GoXmlLoadObject(&parent, "Missing", static_cast<IPoint*>(point)));

    // Saving into the tag itself for an empty name.
    point->X() = 5;
    CGoXmlTag self("self");
    // The empty name saves into self, so x becomes a direct child of it.
    EXPECT_TRUE(GoXmlSaveObject(&self, "", static_cast<IPoint*>(point)));
    EXPECT_STREQ("5", self.FindChild("x")->Text().c_str());
    static_cast<IPoint*>(point)->Release();
}

}  // namespace
