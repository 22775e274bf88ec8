// covers GoXmlDocument, its elements (GoXmlTag) and strings (GoXmlString)
#include "ZiVir/rtl/xml/GoXmlDocument.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Joins child names, each followed by a semicolon, in sibling-chain order; a parent without
// children gives the empty string.
std::string Names(const CGoXmlTag* parent)
{
    std::string names;
    for (const CGoXmlTag* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
        names += std::string(child->Name().c_str()) + ";";
    }
    return names;
}

// The inline buffer holds 14 bytes; the fifteenth append moves the text to the heap with capacity
// 14 * 8 = 112.
TEST(GoXmlString, GrowsFromInlineToHeapByEightfold)
{
    CGoXmlString text;
    EXPECT_EQ(14, text.GetCapacity());
    EXPECT_TRUE(text.GetEscape());
    for (int i = 0; i < 14; ++i) text.AppendChar('a');
    EXPECT_EQ(14, text.GetCapacity());
    text.AppendChar('b');
    EXPECT_EQ(112, text.GetCapacity());
    EXPECT_EQ(std::string(14, 'a') + "b", text.c_str());

    // An empty assignment leaves no room; growing from there still works.
    text.Assign("", 0);
    EXPECT_EQ(0, text.GetCapacity());
    text.AppendChar('x');
    EXPECT_STREQ("x", text.c_str());

    // A zero byte can be held; the zero-terminated view stops at it.
    CGoXmlString zero("\0", 1);
    // GetLength counts the held zero byte as 1 while c_str stops before it, so code that may hold
    // zero bytes has to use the length, not c_str.
    EXPECT_EQ(1, zero.GetLength());
    EXPECT_STREQ("", zero.c_str());

    CGoXmlString copy(CGoXmlString("a long text beyond the inline buffer"));
    EXPECT_STREQ("a long text beyond the inline buffer", copy.c_str());
    // A copy of a heap-backed text sizes its buffer to the length exactly, unlike the eightfold
    // growth of appends.
    EXPECT_EQ(copy.GetLength(), copy.GetCapacity());
}

// Children and attributes keep insertion order, and names differing only in case are kept as
// separate children, yet each lookup finds the first match without regard to case.
TEST(GoXmlTag, LookupsIgnoreCaseAndKeepOrder)
{
    CGoXmlTag tag("T");
    CGoXmlTag* first = tag.AddChild("Item");
    CGoXmlTag* second = nullptr;
    // AddChild both returns the new child and stores it through the optional out-pointer, so the
    // two must be equal.
    ASSERT_EQ(tag.AddChild("item", &second), second);
    tag.AddChild("Other");
    EXPECT_EQ("Item;item;Other;", Names(&tag));

    CGoXmlTag* found = nullptr;
    EXPECT_TRUE(tag.FindChild("ITEM", &found));
    EXPECT_EQ(first, found);
    EXPECT_FALSE(tag.FindChild("Missing", &found));
    // A failed FindChild clears the out-pointer to null rather than leaving the earlier result.
    EXPECT_EQ(nullptr, found);

    // An empty or null path in GoXmlFindTag names the starting tag itself.
    EXPECT_TRUE(GoXmlFindTag(&tag, "", &found));
    EXPECT_EQ(&tag, found);
    EXPECT_TRUE(GoXmlFindTag(&tag, nullptr, &found));
    EXPECT_EQ(&tag, found);
    EXPECT_TRUE(GoXmlFindTag(&tag, "OTHER", &found));
    EXPECT_STREQ("Other", found->Name().c_str());

    tag.SetAttribute("Size", "1");
    // Setting "size" replaces the value of "Size" but keeps its first spelling and place, so the
    // chain stays Size then Kind with no third entry.
    tag.SetAttribute("size", "2");
    tag.SetAttribute("Kind", "k");
    std::string value;
    EXPECT_TRUE(tag.GetAttribute("SIZE", value));
    EXPECT_EQ("2", value);
    EXPECT_STREQ("Size", tag.GetFirstAttribute()->Name().c_str());
    EXPECT_STREQ("Kind", tag.GetFirstAttribute()->GetNext()->Name().c_str());
    EXPECT_EQ(nullptr, tag.GetFirstAttribute()->GetNext()->GetNext());
    value = "stale";
    EXPECT_FALSE(tag.GetAttribute("none", value));
    // A failed GetAttribute empties the output string instead of leaving the stale text.
    EXPECT_EQ("", value);
}

// GoXmlCopyTag copies the found child with its text, attributes and descendants but not its
// siblings, and the caller owns the copy; GoXmlWriteTagCopy adds a renamed child carrying the
// source's attributes and children but not its text.
TEST(GoXmlTag, CopiesAreDeepAndIndependent)
{
    CGoXmlTag source("Src");
    source.Text().Assign("text");
    source.SetAttribute("a", "1");
    source.SetAttribute("b", "2");
    CGoXmlTag* child = source.AddChild("Child");
    child->Text().Assign("inner");
    child->AddChild("Grand")->SetAttribute("g", "3");
    source.AddChild("Second");

    CGoXmlTag* copy = nullptr;
    ASSERT_TRUE(GoXmlCopyTag(&source, "child", &copy));
    // The copy is a separate heap tree handed to the caller, so it is freed here.
    std::unique_ptr<CGoXmlTag> owned(copy);
    EXPECT_STREQ("inner", copy->Text().c_str());
    EXPECT_EQ(nullptr, copy->GetNextSibling());  // siblings are not copied
    EXPECT_EQ("Grand;", Names(copy));
    EXPECT_NE(child->GetFirstChild(), copy->GetFirstChild());
    std::string value;
    EXPECT_TRUE(copy->GetFirstChild()->GetAttribute("g", value));
    EXPECT_EQ("3", value);
    EXPECT_FALSE(GoXmlCopyTag(&source, "none", &copy));
    // A failed copy sets the out-pointer to null.
    EXPECT_EQ(nullptr, copy);

    CGoXmlTag parent("P");
    EXPECT_TRUE(GoXmlWriteTagCopy(&parent, "Renamed", &source));
    EXPECT_TRUE(GoXmlWriteTagCopy(&parent, "", &source));  // adds nothing
    ASSERT_EQ("Renamed;", Names(&parent));
    const CGoXmlTag* renamed = parent.GetFirstChild();
    EXPECT_STREQ("", renamed->Text().c_str());  // the text stays behind
    EXPECT_EQ("Child;Second;", Names(renamed));
    EXPECT_STREQ("b", renamed->GetFirstAttribute()->GetNext()->Name().c_str());

    // Later appends go behind the copied last child and attribute.
    const_cast<CGoXmlTag*>(renamed)->AddChild("Third");
    const_cast<CGoXmlTag*>(renamed)->SetAttribute("c", "3");
    // The copy's last-child and last-attribute links point into the copy itself, so appending
    // extends the copy while the source keeps its two children.
    EXPECT_EQ("Child;Second;Third;", Names(renamed));
    EXPECT_EQ("Child;Second;", Names(&source));
}

// Trees far deeper than any stack allows are copied and destroyed in loops.
TEST(GoXmlTag, DeepTreesAndLongChainsNeedNoStack)
{
    constexpr int kDepth = 300000;
    auto root = std::make_unique<CGoXmlTag>("R");
    CGoXmlTag* tip = root.get();
    for (int i = 0; i < kDepth; ++i) {
        tip = tip->AddChild("n");
    }
    // Copy-constructing the root copies all 300000 levels, and the loop below confirms each level
    // arrived.
    auto copy = std::make_unique<CGoXmlTag>(*root);
    int depth = 0;
    for (const CGoXmlTag* t = copy->GetFirstChild(); t; t = t->GetFirstChild()) ++depth;
    EXPECT_EQ(kDepth, depth);
    // Destroying the copy and then the original tears down two chains of that depth.
    copy.reset();
    root.reset();

    CGoXmlTag attributes("A");
    for (int i = 0; i < kDepth; ++i) {
        attributes.AppendAttribute(new CGoXmlAttribute("x", "y"));
    }
    // Copying the first attribute copies the whole GetNext chain behind it, so the copy counts all
    // 300000 links.
    CGoXmlAttribute chainCopy(*attributes.GetFirstAttribute());
    int count = 0;
    for (const CGoXmlAttribute* a = &chainCopy; a; a = a->GetNext()) ++count;
    EXPECT_EQ(kDepth, count);
}

// A new document has a declaration with version 1.0 and a root named Xml holding Header then Body;
// Clear drops the root and the declaration's attributes, and Reset rebuilds the new form.
TEST(GoXmlDocument, NewDocumentAndReset)
{
    CGoXmlDocument document;
    CGoXmlTag* header = nullptr;
    CGoXmlTag* body = nullptr;
    CGoXmlTag* root = nullptr;
    ASSERT_TRUE(document.GetHeader(&header));
    ASSERT_TRUE(document.GetBody(&body));
    ASSERT_TRUE(document.GetRoot(&root));
    EXPECT_STREQ("Xml", root->Name().c_str());
    EXPECT_EQ("Header;Body;", Names(root));
    EXPECT_EQ(root->GetFirstChild(), header);
    std::string version;
    EXPECT_TRUE(document.GetDeclaration()->GetAttribute("version", version));
    EXPECT_EQ("1.0", version);

    document.Clear();
    EXPECT_FALSE(document.GetRoot(&root));
    EXPECT_FALSE(document.GetBody(&body));
    EXPECT_EQ(nullptr, document.GetDeclaration()->GetFirstAttribute());
    document.Reset();
    EXPECT_TRUE(document.GetBody(&body));
    EXPECT_TRUE(document.GetDeclaration()->GetAttribute("version", version));
}

// Swap exchanges the trees themselves, not their contents: the Body object of a now belongs to b,
// and a gets b's empty Body.
TEST(GoXmlDocument, SwapExchangesWholeTrees)
{
    CGoXmlDocument a;
    CGoXmlDocument b;
    a.GetBody()->AddChild("FromA");
    CGoXmlTag* bodyA = a.GetBody();
    a.Swap(b);
    EXPECT_EQ(bodyA, b.GetBody());
    EXPECT_EQ("FromA;", Names(b.GetBody()));
    EXPECT_EQ("", Names(a.GetBody()));
}

// WriteToTag adds the root under the given name but leaves the root's own text out; ReadFromTag
// finds it by name without regard to case and gives back a root named Xml with the attributes,
// Header and Body.
TEST(GoXmlDocument, WriteToTagAndReadFromTag)
{
    CGoXmlDocument source;
    source.GetRoot()->Text().Assign("root text");
    source.GetRoot()->SetAttribute("v", "2");
    source.GetBody()->AddChild("Value")->Text().Assign("42");

    CGoXmlTag holder("Holder");
    // An empty element name is refused.
    EXPECT_FALSE(source.WriteToTag(&holder, ""));
    ASSERT_TRUE(source.WriteToTag(&holder, "Doc"));
    ASSERT_TRUE(source.WriteBodyToTag(&holder, "OnlyBody"));

    CGoXmlDocument target;
    ASSERT_TRUE(target.ReadFromTag(&holder, "doc"));
    EXPECT_STREQ("Xml", target.GetRoot()->Name().c_str());
    EXPECT_STREQ("", target.GetRoot()->Text().c_str());
    std::string value;
    EXPECT_TRUE(target.GetRoot()->GetAttribute("v", value));
    ASSERT_NE(nullptr, target.GetBody());
    EXPECT_STREQ("42", target.GetBody()->FindChild("Value")->Text().c_str());
    EXPECT_NE(nullptr, target.GetHeader());

    EXPECT_FALSE(target.ReadFromTag(&holder, "Missing"));
    EXPECT_EQ("Header;Body;", Names(target.GetRoot()));

    CGoXmlDocument bodyOnly;
    // ReadBodyFromTag fills only Body, in a root that still has Header before it.
    ASSERT_TRUE(bodyOnly.ReadBodyFromTag(&holder, "OnlyBody"));
    EXPECT_EQ("Header;Body;", Names(bodyOnly.GetRoot()));
    EXPECT_STREQ("42", bodyOnly.GetBody()->FindChild("Value")->Text().c_str());
    EXPECT_FALSE(bodyOnly.ReadBodyFromTag(&holder, "Missing"));
    // A failed ReadBodyFromTag removes Body, leaving only Header under the root.
    EXPECT_EQ(nullptr, bodyOnly.GetBody());
    EXPECT_EQ("Header;", Names(bodyOnly.GetRoot()));
}

}  // namespace
