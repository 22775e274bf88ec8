// Iterating the children of an XML element, in one of two ways:
// - over a list: the element's child named like the list (ignoring case),
//   every child of it whatever its name;
// - over items: from the element's first child named like the item, the run
//   of consecutive siblings with that name; the first sibling with another
//   name ends the iteration.
//
//     CGoXmlIterator it;
//     for (CGoXmlTag* key = GoXmlFirstChild(tag, nullptr, "Key", it); key; key = GoXmlNextChild(it)) ...
#pragma once

#include "ZiVir/rtl/xml/GoXmlTag.h"

#include <string>

struct CGoXmlIterator {
    CGoXmlTag* current = nullptr;
    std::string itemName;  // empty when iterating over a list
};

// A non-empty list name iterates over the list's children; otherwise over the
// items named itemName. Returns the first element, or null.
CGoXmlTag* GoXmlFirstChild(CGoXmlTag* element, const char* listName, const char* itemName, CGoXmlIterator& iterator);
// The next element, or null at the end.
CGoXmlTag* GoXmlNextChild(CGoXmlIterator& iterator);
