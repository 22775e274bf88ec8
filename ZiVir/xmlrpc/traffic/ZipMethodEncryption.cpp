#include "ZiVir/xmlrpc/traffic/ZipMethodEncryption.h"

#include <zlib.h>

namespace {

// zlib's outcome as the method's: Z_BUF_ERROR asks for the size zlib
// reported plus 1 when that is more than was given, else for twice the size.
HRESULT MethodResult(int result, uLongf reported, LONG* size)
{
    if (result == Z_OK) {
        *size = static_cast<LONG>(reported);
        return S_OK;
    }
    if (result == Z_BUF_ERROR) {
        const auto given = static_cast<uLongf>(*size);
        *size = static_cast<LONG>(reported + 1 > given ? reported + 1 : given * 2);
        return TYPE_E_BUFFERTOOSMALL;
    }
    return E_FAIL;
}

}  // namespace

HRESULT CZipMethodEncryption::EncryptBuff(const BYTE* input, LONG inputLength, BYTE* output, LONG* size, GoTlsRecord*)
{
    if (!IsUsable(input, inputLength, output, size)) return E_FAIL;
    uLongf produced = static_cast<uLongf>(*size);
    const int result = compress2(output, &produced, input, static_cast<uLong>(inputLength), 1);
    return MethodResult(result, produced, size);
}

HRESULT CZipMethodEncryption::DecryptBuff(const BYTE* input, LONG inputLength, BYTE* output, LONG* size, GoTlsRecord*)
{
    if (!IsUsable(input, inputLength, output, size)) return E_FAIL;
    uLongf produced = static_cast<uLongf>(*size);
    const int result = uncompress(output, &produced, input, static_cast<uLong>(inputLength));
    return MethodResult(result, produced, size);
}
