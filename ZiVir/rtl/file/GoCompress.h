// Byte-buffer compression (zlib, level 1) and the zlib checksum.
#pragma once

#include "platform/WinTypes.h"

#include <memory>

// Compresses the bytes into a new buffer. On success buffer holds the
// compressed bytes and length their count; on failure (logged) buffer is
// empty, length 0 and the result E_FAIL.
HRESULT GoCompress(const void* source, DWORD sourceLength, std::unique_ptr<BYTE[]>& buffer, DWORD& length);

// Inflates the bytes into the caller's buffer, whose capacity must be the
// exact inflated size: damaged data, data left over after the compressed
// stream, and a capacity that differs from the inflated size all give E_FAIL
// (logged); the destination's contents are then undefined.
HRESULT GoDecompress(const void* source, DWORD sourceLength, void* destination, DWORD capacity);

// CRC-32 of the bytes (start value 0); returns 0.
HRESULT GoCrc32(const void* data, DWORD length, DWORD* value);
