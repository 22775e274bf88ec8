// References to objects of the object model inside XML documents. The
// reference is an element named after it: a null reference carries
// object="null"; otherwise clsid="{...}" names the object's class, and the
// object's own state (IGoXmlPersist::Save) is inside. Reading creates the
// object by its class id through the class manager and lets it load itself.
#pragma once

#include "ZiVir/rtl/component/GoUnknown.h"
#include "ZiVir/rtl/text/GoGuid.h"
#include "ZiVir/rtl/xml/GoXmlPersist.h"
#include "ZiVir/rtl/xml/GoXmlTag.h"

// Appends a new child of that name and stores it in *element: object="null"
// for a null object, clsid for an object that offers IGoXmlPersist, neither
// attribute for any other. True (*element null when no child was made).
bool GoXmlWriteObjectRef(CGoXmlTag* tag, const char* name, CGoUnknown* object, CGoXmlTag** element);
// GoXmlWriteObjectRef, then the object saves itself into the child; true.
bool GoXmlWriteObject(CGoXmlTag* tag, const char* name, CGoUnknown* object);
// The object saves itself into a new child of that name (into the tag
// itself for an empty name); true.
bool GoXmlSaveObject(CGoXmlTag* tag, const char* name, CGoUnknown* object);

// Sets *object to null; finds the element (the tag itself for an empty
// name). A missing element and object="null" give true without an object; an
// element without clsid gives false; otherwise the class manager creates the
// object with the interface iid, and the result is true whether that worked
// or not.
bool GoXmlCreateObject(CGoXmlTag* tag, const char* name, const GUID& iid, void** object);
// The object loads itself from the element: true when it offers
// IGoXmlPersist and its Load returns 0; false for a missing element.
bool GoXmlLoadObject(CGoXmlTag* tag, const char* name, CGoUnknown* object);
// GoXmlCreateObject, then GoXmlLoadObject into the new object. Always true:
// success is a non-null *object (which may not have loaded).
bool GoXmlReadObject(CGoXmlTag* tag, const char* name, const GUID& iid, void** object);
