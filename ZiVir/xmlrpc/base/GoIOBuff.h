// A byte buffer that doubles from 8292 bytes up to 33168 (it never passes
// SECURITY_MAX_BUFFER_SIZE), so a frame body from a peer cannot claim more
// memory than that. It holds received bytes with a read position, or the
// body of the frame being parsed.
#pragma once

#include "platform/WinTypes.h"

#include <memory>

constexpr LONG SECURITY_MAX_BUFFER_SIZE = 65536;
constexpr LONG kGoIOBuffInitialCapacity = 8292;

class CGoIOBuff {
public:
    CGoIOBuff();
    CGoIOBuff(const CGoIOBuff&) = delete;
    CGoIOBuff& operator=(const CGoIOBuff&) = delete;

    BYTE* GetData() { return m_data.get(); }
    LONG GetCapacity() const { return m_capacity; }
    LONG GetLength() const { return m_length; }
    void SetLength(LONG length) { m_length = length; }
    LONG GetPosition() const { return m_position; }
    void SetPosition(LONG position) { m_position = position; }

    // Stores the byte; a buffer that is full then grows. E_FAIL when it
    // cannot (the byte is kept; nothing more is taken).
    HRESULT Append(BYTE value);
    // Doubles the capacity (logged); E_FAIL, capacity kept, beyond
    // SECURITY_MAX_BUFFER_SIZE.
    HRESULT Increment();

private:
    std::unique_ptr<BYTE[]> m_data;
    LONG m_capacity = kGoIOBuffInitialCapacity;
    LONG m_length = 0;
    LONG m_position = 0;
};
