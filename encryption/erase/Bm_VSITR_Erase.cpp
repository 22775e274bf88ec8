/*
 * A seven-pass table handed to the base class, applied in order.
 */
#include "encryption/erase/Bm_VSITR_Erase.h"

CBm_VSITR_Erase::CBm_VSITR_Erase(DWORD bufferSize)
    : CBmEraseSecureMethodBase(bufferSize, {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xAA})
{}
