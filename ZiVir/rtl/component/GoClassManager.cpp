#include "ZiVir/rtl/component/GoClassManager.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoPtrVector.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

// What an object yields for the factory interface, with one reference, or
// null. A new object holds no reference, so one is taken around the query:
// an object that is no factory is deleted by its release.
CGoClassFactory* FactoryOf(CGoUnknown* object)
{
    if (object == nullptr) return nullptr;
    object->AddRef();
    void* factory = nullptr;
    if (FAILED(object->QueryInterface(IID_CGoClassFactory, &factory))) factory = nullptr;
    object->Release();
    return static_cast<CGoClassFactory*>(factory);
}

class ClassEntry {
public:
    ClassEntry(const GUID& clsid, CGoClassFactory* factory) : m_clsid(clsid), m_factory(factory) {}
    ~ClassEntry()
    {
        if (m_factory != nullptr) m_factory->Release();
    }
    ClassEntry(const ClassEntry&) = delete;
    ClassEntry& operator=(const ClassEntry&) = delete;

    const GUID& Clsid() const { return m_clsid; }
    CGoClassFactory* Factory() const { return m_factory; }

    // Takes over one reference on the new factory and drops the old one.
    void SetFactory(CGoClassFactory* factory)
    {
        if (m_factory != nullptr) m_factory->Release();
        m_factory = factory;
    }

private:
    GUID m_clsid;
    CGoClassFactory* m_factory;
};

using ClassTable = CGoPtrVector<ClassEntry>;

std::unique_ptr<ClassTable> g_classes;
int g_classManagerStarts = 0;

bool ClsidLess(const ClassEntry* entry, const GUID& clsid)
{
    return std::memcmp(&entry->Clsid(), &clsid, sizeof(GUID)) < 0;
}

// The first entry whose class id is not below clsid.
ClassTable::iterator LowerBound(const GUID& clsid)
{
    return std::lower_bound(g_classes->begin(), g_classes->end(), clsid, ClsidLess);
}

bool IsAt(ClassTable::iterator position, const GUID& clsid)
{
    return position != g_classes->end() && std::memcmp(&(*position)->Clsid(), &clsid, sizeof(GUID)) == 0;
}

void Register(const GoClassRegistration& registration)
{
    const GUID& clsid = *registration.clsid;
    CGoClassFactory* factory = FactoryOf(registration.creator());
    // An object that is no factory registers nothing and keeps an existing
    // registration, so that no entry is ever left without a factory.
    if (factory == nullptr) return;
    const auto position = LowerBound(clsid);
    if (IsAt(position, clsid)) {
        (*position)->SetFactory(factory);
        return;
    }
    auto entry = std::make_unique<ClassEntry>(clsid, factory);
    g_classes->insert(position, entry.get());
    entry.release();
}

}  // namespace

HRESULT GoInitClassManager()
{
    if (!g_classes) {
        try {
            g_classes = std::make_unique<ClassTable>(true);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        GoLogMessageText(GoLogCategoryGeneral, "Class manager successfully initialized...");
    }
    ++g_classManagerStarts;
    return S_OK;
}

HRESULT GoShutdownClassManager()
{
    if (g_classManagerStarts == 0) return S_OK;
    if (--g_classManagerStarts == 0) {
        g_classes.reset();
        GoLogMessageText(GoLogCategoryGeneral, "Class manager stoped...");
    }
    return S_OK;
}

HRESULT GoRegisterClasses(const GoClassRegistration* table)
{
    if (!g_classes) return E_FAIL;
    if (table == nullptr) return S_OK;
    try {
        for (const GoClassRegistration* entry = table; entry->creator != nullptr; ++entry) {
            if (entry->clsid != nullptr) Register(*entry);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT GoGetClassObject(const GUID& clsid, CGoClassFactory** factory)
{
    if (factory == nullptr) return E_POINTER;
    *factory = nullptr;
    if (!g_classes) return E_FAIL;
    const auto position = LowerBound(clsid);
    if (!IsAt(position, clsid)) return S_OK;
    void* found = nullptr;
    if (SUCCEEDED((*position)->Factory()->QueryInterface(IID_CGoClassFactory, &found))) {
        *factory = static_cast<CGoClassFactory*>(found);
    }
    return S_OK;
}

HRESULT GoCreateInstance(const GUID& clsid, const GUID& iid, void** out)
{
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    CGoClassFactory* factory = nullptr;
    GoGetClassObject(clsid, &factory);
    if (factory != nullptr) {
        factory->CreateInstance(iid, out);
        factory->Release();
    }
    return *out != nullptr ? S_OK : E_FAIL;
}
