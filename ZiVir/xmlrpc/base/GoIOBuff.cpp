/*
 * A byte array that grows as bytes are appended: Append stores one byte, and the moment the array
 * is full Increment doubles it, copying the stored bytes into a new allocation.
 */
#include "ZiVir/xmlrpc/base/GoIOBuff.h"

#include "ZiVir/rtl/log/GoLogText.h"

#include <cstring>

CGoIOBuff::CGoIOBuff() : m_data(new BYTE[kGoIOBuffInitialCapacity]) {}

HRESULT CGoIOBuff::Append(BYTE value)
{
    if (!m_data || m_length >= m_capacity) return E_FAIL;
    m_data[m_length++] = value;
    // Growth happens when the array fills, not on the next byte: with capacity 8292, the 8292nd
    // byte grows it to 16584. If growing fails, the length equals the capacity and the next Append
    // returns E_FAIL.
    return m_length == m_capacity ? Increment() : S_OK;
}

HRESULT CGoIOBuff::Increment()
{
    if (!m_data) return E_FAIL;
    const LONG capacity = m_capacity * 2;
    GoLogMessageText(GoLogCategoryGeneral, "CGoIOBuff::Increment() -> ", capacity);
    if (capacity > SECURITY_MAX_BUFFER_SIZE) {
        GoLogErrorText("CGoIOBuff::Increment() : buffer size ", SECURITY_MAX_BUFFER_SIZE,
                       " > SECURITY_MAX_BUFFER_SIZE");
        return E_FAIL;
    }
    std::unique_ptr<BYTE[]> grown(new BYTE[static_cast<std::size_t>(capacity)]);
    std::memcpy(grown.get(), m_data.get(), static_cast<std::size_t>(m_length));
    // The old array is freed here, so a pointer taken from GetData before growth no longer points
    // into the buffer.
    m_data = std::move(grown);
    m_capacity = capacity;
    return S_OK;
}
