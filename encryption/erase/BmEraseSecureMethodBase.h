// An erase method defined by a table of pass patterns, one byte per pass:
// kRandomPattern stands for random bytes, any other value for a buffer filled
// with that value (so a fill with 0x01 itself cannot be expressed).
#pragma once

#include "encryption/erase/IBmSecureDeleteMethod.h"
#include "platform/AlignedBuffer.h"

#include <initializer_list>
#include <vector>

class CBmEraseSecureMethodBase : public IBmSecureDeleteMethod {
public:
    static constexpr BYTE kRandomPattern = 0x01;

    static constexpr std::size_t kBufferAlignment = vmplat::kDirectIoAlignment;

    CBmEraseSecureMethodBase(const CBmEraseSecureMethodBase&) = delete;
    CBmEraseSecureMethodBase& operator=(const CBmEraseSecureMethodBase&) = delete;

    BYTE* GetBuffer(DWORD size) override;
    bool NextPass() override;
    DWORD GetBufferSize() const override { return m_bufferSize; }
    bool Failed() const override { return m_failed; }

protected:
    CBmEraseSecureMethodBase(DWORD bufferSize, std::initializer_list<BYTE> passes);

private:
    DWORD m_bufferSize;
    std::vector<BYTE> m_passes;
    DWORD m_passIndex = 0;
    vmplat::AlignedBuffer m_buffer;
    DWORD m_bufferLength = 0;
    bool m_failed = false;
};
