/*
 * A thirty-five-pass method: the base class walks this table in order, one byte per pass.
 */
#include "encryption/erase/BmGutmannErase.h"

// kRandomPattern entries make random passes, and 0x55, 0xAA, 0x92, 0x49 and 0x24 each appear
// twice.
CBmGutmannErase::CBmGutmannErase(DWORD bufferSize)
    : CBmEraseSecureMethodBase(
          bufferSize,
          {kRandomPattern, kRandomPattern, kRandomPattern, kRandomPattern, 0x55,          0xAA, 0x92, 0x49, 0x24, 0x00,
           0x11,           0x22,           0x33,           0x44,           0x55,          0x66, 0x77, 0x88, 0x99, 0xAA,
           0xBB,           0xCC,           0xDD,           0xEE,           0xFF,          0x92, 0x49, 0x24, 0x6D, 0xB6,
           0xDB,           kRandomPattern, kRandomPattern, kRandomPattern, kRandomPattern})
{}
