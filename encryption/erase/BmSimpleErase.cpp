/*
 * A one-pass method: the base class fills its only pass with 0xAA.
 */
#include "encryption/erase/BmSimpleErase.h"

CBmSimpleErase::CBmSimpleErase(DWORD bufferSize) : CBmEraseSecureMethodBase(bufferSize, {0xAA}) {}
