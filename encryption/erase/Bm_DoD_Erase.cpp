/*
 * Three passes in order: 0x00, then 0xFF, then random bytes.
 */
#include "encryption/erase/Bm_DoD_Erase.h"

CBm_DoD_Erase::CBm_DoD_Erase(DWORD bufferSize) : CBmEraseSecureMethodBase(bufferSize, {0x00, 0xFF, kRandomPattern}) {}
