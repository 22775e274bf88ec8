// An XML stream over memory: either reading a caller's buffer or writing a
// growing buffer of its own (32384 bytes at first, at least doubling).
#pragma once

#include "ZiVir/rtl/xml/GoXmlStream.h"

#include <cstddef>
#include <memory>

class CGoXmlMemStream : public CGoXmlStream {
public:
    static constexpr size_t kInitialCapacity = 32384;

    // Reads the caller's bytes; with owns set the stream frees them (they
    // must then come from new BYTE[]).
    CGoXmlMemStream(const void* buffer, int length, bool owns);
    // Writes into a buffer of its own.
    CGoXmlMemStream();
    ~CGoXmlMemStream() override;

    // Copies up to length bytes; fewer than asked gives E_FAIL with the count.
    HRESULT Read(void* buffer, int length, int* done) override;
    void PeekBuffered(const char** data, int* length) override;
    void SkipBuffered(int count) override;
    HRESULT Write(const void* data, int length, int* done) override;
    HRESULT DoFlush() override { return S_OK; }

    size_t GetWrittenLength() const { return m_cursor; }
    size_t GetCapacity() const { return m_capacity; }
    const BYTE* GetData() const { return m_data; }
    // Gives the written buffer to the caller (free it with delete[]); later
    // writes fail.
    BYTE* TakeBuffer();

private:
    std::unique_ptr<BYTE[]> m_owned;
    const BYTE* m_data = nullptr;
    size_t m_capacity = 0;
    size_t m_cursor = 0;
    bool m_toWrite = false;
};
