// An XML stream into a list of text lines: a line feed starts a new line and
// is not stored. Reading returns the characters of the lines in order,
// without separators. The crash report writes a formatted document into it.
#pragma once

#include "ZiVir/rtl/xml/GoXmlStream.h"

#include <string>
#include <vector>

class CGoStringStream : public CGoXmlStream {
public:
    CGoStringStream() = default;
    ~CGoStringStream() override;

    HRESULT Read(void* buffer, int length, int* done) override;
    HRESULT Write(const void* data, int length, int* done) override;
    HRESULT DoFlush() override { return S_OK; }

    // Back to the first character; with clear set the lines go too.
    void Rewind(bool clear);
    void AddLine(const char* line);
    void AddLine(const std::string& line);
    const std::vector<std::string>& GetLines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
    size_t m_readLine = 0;
    size_t m_readChar = 0;
};
