/*
 * Checks the helpers that write an error as a child element holding code, message and cookies
 * children in that order, and read it back by name without regard to case. The code is written as
 * signed decimal and the cookies as unsigned decimal. Reading treats missing parts as zero or an
 * empty message and fails only when the element itself is missing; an empty or null name reads the
 * given tag itself.
 */
#include "ZiVir/rtl/xml/GoXmlErrorValues.h"

#include "ZiVir/rtl/xml/GoXmlValues.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GoXmlErrorValues, WritesCodeMessageAndCookiesInOrder)
{
    CGoXmlTag parent("p");
    // 0x80350003 passed as a LONG is written in signed decimal as -2144010237, and the cookies
    // 0x20003 as 131075.
    ASSERT_TRUE(GoXmlWriteError(&parent, "Error", static_cast<LONG>(0x80350003u), "cancelled", 0x20003u));

    CGoXmlTag* error = parent.FindChild("Error");
    ASSERT_NE(nullptr, error);
    CGoXmlTag* child = error->GetFirstChild();
    ASSERT_NE(nullptr, child);
    EXPECT_STREQ("code", child->Name().c_str());
    EXPECT_STREQ("-2144010237", child->Text().c_str());
    child = child->GetNextSibling();
    ASSERT_NE(nullptr, child);
    EXPECT_STREQ("message", child->Name().c_str());
    EXPECT_STREQ("cancelled", child->Text().c_str());
    child = child->GetNextSibling();
    ASSERT_NE(nullptr, child);
    EXPECT_STREQ("cookies", child->Name().c_str());
    EXPECT_STREQ("131075", child->Text().c_str());
    EXPECT_EQ(nullptr, child->GetNextSibling());
}

TEST(GoXmlErrorValues, ReadsWithAndWithoutCookies)
{
    CGoXmlTag parent("p");
    ASSERT_TRUE(GoXmlWriteError(&parent, "hResult", -5, "bad", 0xFFFFFFFFu));

    LONG code = 0;
    std::string message;
    DWORD cookies = 0;
    EXPECT_TRUE(GoXmlReadError(&parent, "HRESULT", &code, message, &cookies));
    EXPECT_EQ(-5, code);
    EXPECT_EQ("bad", message);
    EXPECT_EQ(0xFFFFFFFFu, cookies);

    code = 0;
    message.clear();
    // A null cookies pointer skips that output while code and message are still read.
    EXPECT_TRUE(GoXmlReadError(&parent, "hResult", &code, message, nullptr));
    EXPECT_EQ(-5, code);
    EXPECT_EQ("bad", message);
}

TEST(GoXmlErrorValues, MissingPartsReadAsZeroAndEmpty)
{
    CGoXmlTag parent("p");
    CGoXmlTag* error = parent.AddChild("e");
    // Only a message is present, written through the wide-string writer, so code and cookies must
    // come back as zero.
    GoXmlWriteWString(error, "message", L"gr\u00FC\u00DFe");

    LONG code = 9;
    std::string message;
    DWORD cookies = 9;
    EXPECT_TRUE(GoXmlReadError(&parent, "e", &code, message, &cookies));
    EXPECT_EQ(0, code);
    EXPECT_EQ(
        "gr\xC3\xBC\xC3\x9F"
        "e",
        message);  // the wide text, decoded
    EXPECT_EQ(0u, cookies);

    EXPECT_FALSE(GoXmlReadError(&parent, "missing", &code, message, &cookies));
    // An empty name is the tag itself.
    EXPECT_TRUE(GoXmlReadError(error, "", &code, message, nullptr));
}

TEST(GoXmlErrorValues, NullMessageAndEmptyName)
{
    CGoXmlTag parent("p");
    // A null name makes an element with an empty name, and a null message writes an empty message
    // that replaces "x" on reading.
    ASSERT_TRUE(GoXmlWriteError(&parent, nullptr, 1, nullptr, 2));
    CGoXmlTag* error = parent.GetFirstChild();
    ASSERT_NE(nullptr, error);
    EXPECT_STREQ("", error->Name().c_str());
    LONG code = 0;
    std::string message = "x";
    DWORD cookies = 0;
    EXPECT_TRUE(GoXmlReadError(error, nullptr, &code, message, &cookies));
    EXPECT_EQ(1, code);
    EXPECT_EQ("", message);
    EXPECT_EQ(2u, cookies);
}

}  // namespace
