// XML fixtures of the key-repository tests: documents from the text of their
// "Body", and elements back to unformatted text.
#pragma once

#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/rtl/xml/GoXmlParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pvvpmtest {

inline std::string DocumentText(const std::string& body)
{
    return "<?xml version=\"1.0\"?><Xml><Header></Header><Body>" + body + "</Body></Xml>";
}

// A document whose Body holds `body`; the test fails when it does not parse.
inline std::unique_ptr<CGoXmlDocument> ParseBody(const std::string& body)
{
    auto document = std::make_unique<CGoXmlDocument>();
    const std::string text = DocumentText(body);
    EXPECT_EQ(S_OK, GoReadXmlDocumentFromMem(*document, text.data(), static_cast<int>(text.size()))) << text;
    return document;
}

// The element and everything in it, unformatted.
inline std::string TagText(const CGoXmlTag* tag)
{
    BYTE* bytes = nullptr;
    int length = 0;
    EXPECT_EQ(S_OK, GoWriteXmlTagToMem(tag, &bytes, &length, false));
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    delete[] bytes;
    return text;
}

// What the element holds: its text form without its own start and end tags.
inline std::string InnerText(const CGoXmlTag* tag)
{
    const std::string text = TagText(tag);
    const std::string name = tag->Name().c_str();
    const std::size_t open = text.find('>');
    const std::size_t close = text.rfind("</" + name + ">");
    if (open == std::string::npos || close == std::string::npos || close < open) {
        ADD_FAILURE() << text;
        return text;
    }
    return text.substr(open + 1, close - open - 1);
}

}  // namespace pvvpmtest
