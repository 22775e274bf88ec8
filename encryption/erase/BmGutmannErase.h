// Thirty-five passes: four random, twenty-seven single repeated bytes, four
// random. The three-byte patterns of the original scheme are not used.
#pragma once

#include "encryption/erase/BmEraseSecureMethodBase.h"

class CBmGutmannErase : public CBmEraseSecureMethodBase {
public:
    // bufferSize 0 writes one cluster of the file's volume at a time.
    explicit CBmGutmannErase(DWORD bufferSize);
};
