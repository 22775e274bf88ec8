// Lists of key transport entries in XML: a child element named after the
// list, holding one element per entry.
#pragma once

#include "encryption/keytransport/PvVpKeyTransportEntry.h"

#include <vector>

class CGoXmlTag;

// Empties `entries`, then reads one entry from each element the child
// iteration yields: with a list name, every child of the element's child of
// that name; without one, the first run of children named `itemName`. A
// missing list reads as an empty list. False only when memory runs out.
bool ReadKeyTransportEntries(CGoXmlTag* element, const char* listName, const char* itemName,
                             CPvVpKeyTransportEntries& entries);

// Adds a child named `listName` and in it one child named `itemName` per
// entry. False for a null element.
bool WriteKeyTransportEntries(CGoXmlTag* element, const char* listName, const char* itemName,
                              const std::vector<CPvVpKeyTransportEntry*>& entries);
