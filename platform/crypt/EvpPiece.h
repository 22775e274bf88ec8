// EVP takes int lengths: a large buffer goes through it in pieces of at most
// this many bytes, a multiple of every block size.
#pragma once

#include "platform/WinTypes.h"

constexpr DWORD kEvpMaxPiece = 1u << 30;
