// One pass of 0xAA.
#pragma once

#include "encryption/erase/BmEraseSecureMethodBase.h"

class CBmSimpleErase : public CBmEraseSecureMethodBase {
public:
    // bufferSize 0 writes one cluster of the file's volume at a time.
    explicit CBmSimpleErase(DWORD bufferSize);
};
