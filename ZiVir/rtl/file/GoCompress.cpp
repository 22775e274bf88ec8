/*
 * Compresses a byte buffer with zlib at level 1 into a newly allocated buffer, inflates such data
 * into a caller's buffer whose size must equal the inflated size, and computes a CRC-32.
 * Compression and inflation each fail as a whole, logging and returning E_FAIL.
 */
#include "ZiVir/rtl/file/GoCompress.h"

#include "ZiVir/rtl/log/GoLogText.h"

#include <zlib.h>

#include <algorithm>
#include <new>

HRESULT GoCompress(const void* source, DWORD sourceLength, std::unique_ptr<BYTE[]>& buffer, DWORD& length)
{
    buffer.reset();
    length = 0;
    // A null source is accepted only with length 0.
    if (!source && sourceLength != 0) return E_FAIL;
    // 0.1 % more than the input plus 13 bytes, and never less than zlib's own bound.
    const double wanted = static_cast<double>(sourceLength) * 1.001 + 13;
    // For 1000 input bytes wanted is 1014.0, so capacity is 1014 unless compressBound asks for
    // more.
    const uLong capacity = std::max(static_cast<uLong>(wanted), compressBound(sourceLength));
    // With nothrow, a failed allocation becomes E_FAIL instead of an exception.
    buffer.reset(new (std::nothrow) BYTE[capacity]);
    if (!buffer) {
        GoLogErrorText("GoCompress: Memory allocation failed size = '", wanted, "'.");
        return E_FAIL;
    }
    uLongf produced = capacity;
    // produced enters as the capacity and leaves as the compressed size, which must also fit in a
    // DWORD.
    if (compress2(buffer.get(), &produced, static_cast<const Bytef*>(source), sourceLength, 1) != Z_OK ||
        produced > 0xFFFFFFFFu) {
        GoLogErrorText("GoCompress: failed to commpress. InputSize = ", sourceLength, ".");
        buffer.reset();
        return E_FAIL;
    }
    length = static_cast<DWORD>(produced);
    return S_OK;
}

HRESULT GoDecompress(const void* source, DWORD sourceLength, void* destination, DWORD capacity)
{
    uLongf produced = capacity;
    uLong consumed = sourceLength;
    // produced and consumed must both come back unchanged, meaning the stream filled the buffer
    // exactly and used every input byte.
    const bool ok = (source || sourceLength == 0) && (destination || capacity == 0) &&
                    uncompress2(static_cast<Bytef*>(destination), &produced, static_cast<const Bytef*>(source),
                                &consumed) == Z_OK &&
                    produced == capacity && consumed == sourceLength;
    if (!ok) {
        GoLogErrorText("GoDecompress: failed to decommpress.");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT GoCrc32(const void* data, DWORD length, DWORD* value)
{
    const uLong crc = crc32(0L, static_cast<const Bytef*>(data), data ? length : 0);
    if (value) *value = static_cast<DWORD>(crc);
    return S_OK;
}
