/*
 * Checks the child iterator in two modes. With no list name, null or empty, it starts at the first
 * child of the element whose name matches the item name without regard to case and stops at the
 * first sibling with another name. With a list name it enters that child and visits all of its
 * children whatever their names. A null element, a missing list or an empty list gives null at
 * once, and GoXmlNextChild then returns null as well.
 */
#include "ZiVir/rtl/xml/GoXmlIterator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Records name then text of each visited child, each ending in a semicolon.
std::string Visit(CGoXmlTag* element, const char* listName, const char* itemName)
{
    std::string visited;
    CGoXmlIterator it;
    for (CGoXmlTag* child = GoXmlFirstChild(element, listName, itemName, it); child; child = GoXmlNextChild(it)) {
        visited += std::string(child->Name().c_str()) + child->Text().c_str() + ";";
    }
    return visited;
}

TEST(GoXmlIterator, ItemsStopAtTheFirstOtherName)
{
    CGoXmlTag element("E");
    element.AddChild("X")->Text().Assign("0");
    element.AddChild("A")->Text().Assign("1");
    element.AddChild("a")->Text().Assign("2");
    element.AddChild("B")->Text().Assign("3");
    element.AddChild("A")->Text().Assign("4");
    // The leading X is passed over to reach A, but B ends the run, so the later A holding 4 is
    // never visited.
    EXPECT_EQ("A1;a2;", Visit(&element, nullptr, "A"));
    EXPECT_EQ("A1;a2;", Visit(&element, "", "a"));
    EXPECT_EQ("B3;", Visit(&element, nullptr, "B"));
    EXPECT_EQ("", Visit(&element, nullptr, "Missing"));
}

TEST(GoXmlIterator, ListsVisitEveryChild)
{
    CGoXmlTag element("E");
    CGoXmlTag* list = element.AddChild("Keys");
    list->AddChild("Key")->Text().Assign("1");
    list->AddChild("Other")->Text().Assign("2");
    list->AddChild("Key")->Text().Assign("3");
    EXPECT_EQ("Key1;Other2;Key3;", Visit(&element, "KEYS", "Key"));
    EXPECT_EQ("", Visit(&element, "Missing", "Key"));
    element.AddChild("Empty");
    EXPECT_EQ("", Visit(&element, "Empty", "Key"));
    CGoXmlIterator it;
    EXPECT_EQ(nullptr, GoXmlFirstChild(nullptr, "Keys", "Key", it));
    EXPECT_EQ(nullptr, GoXmlNextChild(it));
}

}  // namespace
