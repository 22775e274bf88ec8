// Seven passes: 0x00 and 0xFF three times each, alternating, then 0xAA.
#pragma once

#include "encryption/erase/BmEraseSecureMethodBase.h"

class CBm_VSITR_Erase : public CBmEraseSecureMethodBase {
public:
    // bufferSize 0 writes one cluster of the file's volume at a time.
    explicit CBm_VSITR_Erase(DWORD bufferSize);
};
