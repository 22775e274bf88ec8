/*
 * Moves lists of key transport entries between XML and CPvVpKeyTransportEntries: reading makes one
 * entry per child that the iteration yields and hands its ownership to the list, and writing adds
 * a list element with one item per entry.
 */
#include "encryption/keytransport/KeyTransportEntriesXml.h"

#include "ZiVir/rtl/xml/GoXmlIterator.h"
#include "ZiVir/rtl/xml/GoXmlTag.h"

#include <memory>
#include <new>

bool ReadKeyTransportEntries(CGoXmlTag* element, const char* listName, const char* itemName,
                             CPvVpKeyTransportEntries& entries)
{
    entries.Clear(false);
    try {
        CGoXmlIterator it;
        for (CGoXmlTag* child = GoXmlFirstChild(element, listName, itemName, it); child != nullptr;
             child = GoXmlNextChild(it)) {
            // The unique_ptr owns the entry until Add returns. If Add throws, the entry is freed;
            // after it returns, release hands ownership to the list.
            auto entry = std::make_unique<CPvVpKeyTransportEntry>();
            // An entry whose XML fails to read stops the reading with false, and the entries read
            // before it stay in the list.
            if (FAILED(entry->ReadXml(child))) return false;
            entries.Add(entry.get());
            entry.release();
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool WriteKeyTransportEntries(CGoXmlTag* element, const char* listName, const char* itemName,
                              const std::vector<CPvVpKeyTransportEntry*>& entries)
{
    if (element == nullptr) return false;
    CGoXmlTag* list = nullptr;
    if (!GoXmlAddTag(element, listName, &list) || list == nullptr) return false;
    for (const CPvVpKeyTransportEntry* entry : entries) {
        // Null entries are skipped and write no item.
        if (entry == nullptr) continue;
        CGoXmlTag* item = nullptr;
        // A failure returns false at once, and the tags already added stay in the element.
        if (!GoXmlAddTag(list, itemName, &item) || item == nullptr) return false;
        if (FAILED(entry->WriteXml(item))) return false;
    }
    return true;
}
