// An erase method: hands out a pattern buffer and refills it pass by pass.
#pragma once

#include "platform/WinTypes.h"

class IBmSecureDeleteMethod {
public:
    virtual ~IBmSecureDeleteMethod() = default;

    // Frees any previous buffer, allocates one of size bytes and starts the
    // passes again from the first. Its contents are undefined until NextPass.
    // Null when the memory cannot be had.
    virtual BYTE* GetBuffer(DWORD size) = 0;

    // Fills the buffer with the next pass's pattern. False before GetBuffer,
    // after the last pass, or when the pattern could not be made (Failed()).
    virtual bool NextPass() = 0;

    // The write size the method asks for; 0 leaves it to the eraser, which
    // writes one cluster of the file's volume at a time.
    virtual DWORD GetBufferSize() const = 0;

    // True when the last NextPass returned false because the pass could not
    // be filled, not because the passes were done; cleared by GetBuffer.
    virtual bool Failed() const = 0;
};
