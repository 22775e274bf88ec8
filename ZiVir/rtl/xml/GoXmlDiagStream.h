// An XML stream into the log, one message of category 0 per text line. A
// Write of exactly one line feed ends the line; every other Write appends to
// it. A line longer than the 4096-byte buffer is logged in pieces.
#pragma once

#include "ZiVir/rtl/xml/GoXmlStream.h"

#include <array>

class CGoXmlDiagStream : public CGoXmlStream {
public:
    static constexpr int kLineCapacity = 4096;

    CGoXmlDiagStream() = default;
    // A line not yet ended is dropped.
    ~CGoXmlDiagStream() override;

    // Delivers nothing: the stream is for writing.
    HRESULT Read(void* buffer, int length, int* done) override;
    HRESULT Write(const void* data, int length, int* done) override;
    HRESULT DoFlush() override { return S_OK; }

private:
    void EmitLine();

    std::array<char, kLineCapacity> m_line{};
    int m_used = 0;
};
