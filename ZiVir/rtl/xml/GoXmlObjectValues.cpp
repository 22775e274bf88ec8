/*
 * Writes object references as child elements and creates and loads objects from them, asking each
 * object for IGoXmlPersist through a holder that releases the interface at the end of the call.
 * Writing makes the element first and then lets the object save into it; reading creates the
 * object from the element's class id and then lets it load from the same element. Most calls
 * return true even when nothing was written or created, so callers look at the element or the
 * object pointer instead.
 */
#include "ZiVir/rtl/xml/GoXmlObjectValues.h"

#include "ZiVir/rtl/component/GoClassManager.h"

#include <cstring>

namespace {

// The object's persistence interface, held for one call.
class PersistRef {
public:
    // A failed query or a null object leaves the holder empty, and it tests false.
    explicit PersistRef(CGoUnknown* object)
    {
        void* found = nullptr;
        if (object != nullptr && SUCCEEDED(object->QueryInterface(IID_IGoXmlPersist, &found))) {
            m_persist = static_cast<IGoXmlPersist*>(found);
        }
    }
    ~PersistRef()
    {
        if (m_persist != nullptr) m_persist->Release();
    }
    PersistRef(const PersistRef&) = delete;
    PersistRef& operator=(const PersistRef&) = delete;

    IGoXmlPersist* operator->() const { return m_persist; }
    explicit operator bool() const { return m_persist != nullptr; }

private:
    IGoXmlPersist* m_persist = nullptr;
};

// Null when the tag is null or GoXmlFindTag finds nothing.
CGoXmlTag* FindElement(CGoXmlTag* tag, const char* name)
{
    CGoXmlTag* element = nullptr;
    if (tag == nullptr || !GoXmlFindTag(tag, name, &element)) return nullptr;
    return element;
}

}  // namespace

bool GoXmlWriteObjectRef(CGoXmlTag* tag, const char* name, CGoUnknown* object, CGoXmlTag** element)
{
    *element = tag != nullptr ? tag->AddChild(name != nullptr ? name : "") : nullptr;
    // No child made is still true; callers tell by the null element.
    if (*element == nullptr) return true;
    if (object == nullptr) {
        (*element)->SetAttribute("object", "null");
        return true;
    }
    if (const PersistRef persist(object); persist) {
        GUID classId;
        if (SUCCEEDED(persist->GetClassId(&classId))) {
            // One byte more than the text length holds the terminator GoGuidToString writes.
            char text[kGoGuidTextLength + 1];
            GoGuidToString(classId, text);
            (*element)->SetAttribute("clsid", text);
        }
    }
    return true;
}

bool GoXmlWriteObject(CGoXmlTag* tag, const char* name, CGoUnknown* object)
{
    CGoXmlTag* element = nullptr;
    GoXmlWriteObjectRef(tag, name, object, &element);
    if (element != nullptr) {
        // A null object or one without IGoXmlPersist leaves the element with its attributes only.
        if (const PersistRef persist(object); persist) persist->Save(element);
    }
    return true;
}

bool GoXmlSaveObject(CGoXmlTag* tag, const char* name, CGoUnknown* object)
{
    if (tag == nullptr) return true;
    // Without a name the object's state goes straight into the tag, without any clsid.
    CGoXmlTag* element = GoXmlHasName(name) ? tag->AddChild(name) : tag;
    if (element != nullptr) {
        if (const PersistRef persist(object); persist) persist->Save(element);
    }
    return true;
}

bool GoXmlCreateObject(CGoXmlTag* tag, const char* name, const GUID& iid, void** object)
{
    *object = nullptr;
    CGoXmlTag* element = FindElement(tag, name);
    if (element == nullptr) return true;
    // The null marker is checked before clsid, so it wins when both are present.
    if (const CGoXmlAttribute* marker = element->FindAttribute("object");
        marker != nullptr && std::strcmp(marker->Value().c_str(), "null") == 0) {
        return true;
    }
    const CGoXmlAttribute* classText = element->FindAttribute("clsid");
    if (classText == nullptr) return false;
    GUID classId;
    // A clsid text that does not parse, or a failed creation, leaves *object null with a true
    // result.
    if (GoStringToGuid(classText->Value().c_str(), &classId)) GoCreateInstance(classId, iid, object);
    return true;
}

bool GoXmlLoadObject(CGoXmlTag* tag, const char* name, CGoUnknown* object)
{
    CGoXmlTag* element = FindElement(tag, name);
    if (element == nullptr) return false;
    const PersistRef persist(object);
    // Only S_OK counts as loaded; other success codes give false.
    return persist && persist->Load(element) == S_OK;
}

bool GoXmlReadObject(CGoXmlTag* tag, const char* name, const GUID& iid, void** object)
{
    // The creation result is not checked: a missing clsid leaves *object null, and then nothing is
    // loaded.
    GoXmlCreateObject(tag, name, iid, object);
    // Every interface of the object model begins with CGoUnknown.
    if (*object != nullptr) GoXmlLoadObject(tag, name, static_cast<CGoUnknown*>(*object));
    return true;
}
