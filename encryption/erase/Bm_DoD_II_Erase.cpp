/*
 * Six passes: the sequence 0x00, 0xFF, random, run twice.
 */
#include "encryption/erase/Bm_DoD_II_Erase.h"

CBm_DoD_II_Erase::CBm_DoD_II_Erase(DWORD bufferSize)
    : CBmEraseSecureMethodBase(bufferSize, {0x00, 0xFF, kRandomPattern, 0x00, 0xFF, kRandomPattern})
{}
