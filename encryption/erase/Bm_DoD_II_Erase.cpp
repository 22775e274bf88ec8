#include "encryption/erase/Bm_DoD_II_Erase.h"

namespace {
constexpr BYTE R = CBmEraseSecureMethodBase::kRandomPattern;
}  // namespace

CBm_DoD_II_Erase::CBm_DoD_II_Erase(DWORD bufferSize)
    : CBmEraseSecureMethodBase(bufferSize, {0x00, 0xFF, R, 0x00, 0xFF, R})
{}
