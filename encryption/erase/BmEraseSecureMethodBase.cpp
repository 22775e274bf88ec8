/*
 * Drives an erase method from its table of pass patterns. GetBuffer allocates the aligned pattern
 * buffer and rewinds to the first pass. Each NextPass then fills the buffer with the next table
 * entry, until the table runs out or random bytes cannot be had.
 */
#include "encryption/erase/BmEraseSecureMethodBase.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstring>

CBmEraseSecureMethodBase::CBmEraseSecureMethodBase(DWORD bufferSize, std::initializer_list<BYTE> passes)
    : m_bufferSize(bufferSize), m_passes(passes)
{}

BYTE* CBmEraseSecureMethodBase::GetBuffer(DWORD size)
{
    // Everything is reset before allocating, so a failed allocation leaves no buffer, a length of
    // 0 and the passes at the start.
    m_buffer.reset();
    m_bufferLength = 0;
    m_passIndex = 0;
    m_failed = false;
    m_buffer = vmplat::MakeAlignedBuffer(size);
    if (m_buffer) m_bufferLength = size;
    return m_buffer.get();
}

bool CBmEraseSecureMethodBase::NextPass()
{
    if (!m_buffer || m_passIndex >= m_passes.size()) return false;

    const BYTE pattern = m_passes[m_passIndex];
    if (pattern == kRandomPattern) {
        // The patterns need no secrecy, but OpenSSL's generator is safe to
        // share between threads, unlike the C library's rand().
        for (DWORD done = 0; done < m_bufferLength;) {
            // RAND_bytes takes an int length, so a buffer longer than INT_MAX bytes is filled in
            // pieces of at most INT_MAX.
            const DWORD chunk = std::min<DWORD>(m_bufferLength - done, INT_MAX);
            if (RAND_bytes(m_buffer.get() + done, static_cast<int>(chunk)) != 1) {
                m_failed = true;
                return false;
            }
            done += chunk;
        }
    } else {
        std::memset(m_buffer.get(), pattern, m_bufferLength);
    }
    ++m_passIndex;
    return true;
}
