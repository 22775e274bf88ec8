// A keyless byte scrambler: it hides bytes from a casual look, nothing more.
#pragma once

#include "platform/WinTypes.h"

// Position mask (even bytes XOR the low 8 bits of their position, odd bytes
// XOR its complement), then the swap of bytes 0 and n-1, 2 and n-3, ...
// Nothing for a null pointer or length 0.
void ScrambleBytes(BYTE* data, unsigned length);
// The exact inverse: the swap, then the position mask.
void UnscrambleBytes(BYTE* data, unsigned length);
