// Three passes: 0x00, 0xFF, random.
#pragma once

#include "encryption/erase/BmEraseSecureMethodBase.h"

class CBm_DoD_Erase : public CBmEraseSecureMethodBase {
public:
    // bufferSize 0 writes one cluster of the file's volume at a time.
    explicit CBm_DoD_Erase(DWORD bufferSize);
};
