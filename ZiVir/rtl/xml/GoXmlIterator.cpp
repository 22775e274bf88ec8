/*
 * Walks an element's children through a named list child or through a run of same-named items,
 * keeping the current child and the item name in the caller's iterator between calls.
 */
#include "ZiVir/rtl/xml/GoXmlIterator.h"

CGoXmlTag* GoXmlFirstChild(CGoXmlTag* element, const char* listName, const char* itemName, CGoXmlIterator& iterator)
{
    iterator.current = nullptr;
    iterator.itemName.clear();
    if (element == nullptr) {
        return nullptr;
    }
    // A list walk leaves itemName empty, which is how GoXmlNextChild knows not to stop at other
    // names.
    if (listName != nullptr && *listName != '\0') {
        if (CGoXmlTag* list = element->FindChild(listName)) {
            iterator.current = list->GetFirstChild();
        }
        return iterator.current;
    }
    iterator.itemName = itemName ? itemName : "";
    // Children A, Key, Key, B, Key yield the first two Keys only.
    iterator.current = element->FindChild(iterator.itemName.c_str());
    return iterator.current;
}

CGoXmlTag* GoXmlNextChild(CGoXmlIterator& iterator)
{
    if (iterator.current == nullptr) {
        return nullptr;
    }
    CGoXmlTag* next = iterator.current->GetNextSibling();
    const bool itemsOnly = !iterator.itemName.empty();
    if (next != nullptr && itemsOnly && !GoXmlNameEquals(next->Name().c_str(), iterator.itemName.c_str())) {
        next = nullptr;  // the run of items ends at the first other name
    }
    iterator.current = next;
    return next;
}
