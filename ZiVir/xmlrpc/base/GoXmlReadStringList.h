// A list of texts read from an XML element, as the greetings carry lists of
// certificate thumbprints: either every child of the parent's first child
// named like the list (whatever their names), or, without a list name, the
// run of the parent's children named like the item, from the first such
// child up to the first sibling with another name. Names compare ignoring
// case.
#pragma once

#include "ZiVir/rtl/xml/GoXmlTag.h"

#include <string>
#include <vector>

// Empties the vector, then appends the texts in order. True.
bool GoXmlReadStringList(CGoXmlTag* parent, const char* listName, const char* itemName,
                         std::vector<std::string>& texts);
