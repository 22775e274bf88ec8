// Plain value records that write themselves into an XML element and read
// themselves back from it, and the helpers that nest them: one record under a
// named child, or a list of records under a list element with one item
// element each.
#pragma once

#include "ZiVir/rtl/object/GoPtrVector.h"
#include "ZiVir/rtl/xml/GoXmlTag.h"

#include <memory>

class CGoXmlRecord {
public:
    virtual ~CGoXmlRecord() = default;

    // Appends the record's children under the element.
    virtual bool WriteXml(CGoXmlTag* element) const = 0;
    // Reads the same children; a missing one sets its field to 0 or the empty
    // text. False when a nested record fails to read.
    virtual bool ReadXml(CGoXmlTag* element) = 0;

protected:
    CGoXmlRecord() = default;
    CGoXmlRecord(const CGoXmlRecord&) = default;
    CGoXmlRecord& operator=(const CGoXmlRecord&) = default;
};

// Appends a child of that name (the element itself for an empty name) and
// lets the record write into it; true.
bool GoXmlWriteObject(CGoXmlTag* element, const char* name, const CGoXmlRecord& record);
// Finds the child (the element itself for an empty name); false when it is
// missing, else the record's ReadXml.
bool GoXmlReadObject(CGoXmlTag* element, const char* name, CGoXmlRecord& record);

// Appends the list element and one item element per record, in order; true.
template <typename T>
bool GoXmlWriteObjectList(CGoXmlTag* element, const char* listName, const char* itemName,
                          const CGoPtrVector<T>& records)
{
    CGoXmlTag* list = element->AddChild(listName);
    if (list == nullptr) return false;
    for (const T* record : records) {
        if (record != nullptr && !GoXmlWriteObject(list, itemName, *record)) return false;
    }
    return true;
}

// Empties the vector, then reads one record per item element of the list
// element, in order; a missing list reads as empty. Stops with false at the
// first record that fails to read.
template <typename T>
bool GoXmlReadObjectList(CGoXmlTag* element, const char* listName, const char* itemName, CGoPtrVector<T>& records)
{
    records.Clear(false);
    CGoXmlTag* list = element->FindChild(listName);
    if (list == nullptr) return true;
    for (CGoXmlTag* item = list->GetFirstChild(); item != nullptr; item = item->GetNextSibling()) {
        if (!GoXmlNameEquals(item->Name().c_str(), itemName)) continue;
        auto record = std::make_unique<T>();
        if (!record->ReadXml(item)) return false;
        records.Add(record.release());
    }
    return true;
}
