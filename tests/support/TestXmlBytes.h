// The bytes a document is written as (unformatted unless asked), for golden
// comparisons.
#pragma once

#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/rtl/xml/GoXmlParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vmtest {

inline std::string XmlBytes(const CGoXmlDocument& document, bool formatted = false)
{
    BYTE* buffer = nullptr;
    DWORD length = 0;
    EXPECT_EQ(S_OK, GoWriteXmlDocumentToMem(document, &buffer, &length, formatted));
    std::unique_ptr<BYTE[]> owned(buffer);
    return std::string(reinterpret_cast<const char*>(buffer), length);
}

}  // namespace vmtest
