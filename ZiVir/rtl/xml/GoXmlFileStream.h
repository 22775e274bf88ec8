// An XML stream over a file, opened for writing (created or truncated, not
// shared) or for reading (shared). A failed open is not reported here: every
// later call fails.
#pragma once

#include "ZiVir/rtl/file/GoFile.h"
#include "ZiVir/rtl/xml/GoXmlStream.h"

class CGoXmlFileStream : public CGoXmlStream {
public:
    CGoXmlFileStream(const char* path, bool write);
    CGoXmlFileStream(const wchar_t* path, bool write);
    ~CGoXmlFileStream() override;

    // E_FAIL in the wrong direction, after an error, and at the end of the file.
    HRESULT Read(void* buffer, int length, int* done) override;
    HRESULT Write(const void* data, int length, int* done) override;
    // Writes out the file's buffer, so a failing disk is reported by the write.
    HRESULT DoFlush() override;

private:
    CGoFile m_file;
    bool m_write;
};
