/*
 * Collects the text of each child that GoXmlFirstChild and GoXmlNextChild yield into the vector,
 * in that order, and always returns true.
 */
#include "ZiVir/xmlrpc/base/GoXmlReadStringList.h"

#include "ZiVir/rtl/xml/GoXmlIterator.h"

bool GoXmlReadStringList(CGoXmlTag* parent, const char* listName, const char* itemName, std::vector<std::string>& texts)
{
    texts.clear();
    CGoXmlIterator iterator;
    for (CGoXmlTag* item = GoXmlFirstChild(parent, listName, itemName, iterator); item != nullptr;
         item = GoXmlNextChild(iterator)) {
        texts.emplace_back(item->Text().GetText(), item->Text().GetLength());
    }
    return true;
}
