#include "ZiVir/xmlrpc/traffic/ZipMethodEncryption.h"

#include "ZiVir/xmlrpc/base/GoXmlRpcLimits.h"

#include <zlib.h>

#include <array>

namespace {

// Ends the inflate stream on every path.
class InflateStream {
public:
    InflateStream(const BYTE* input, LONG inputLength)
    {
        m_stream.next_in = const_cast<Bytef*>(input);
        m_stream.avail_in = static_cast<uInt>(inputLength);
        m_ready = inflateInit(&m_stream) == Z_OK;
    }
    ~InflateStream()
    {
        if (m_ready) inflateEnd(&m_stream);
    }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    bool IsReady() const { return m_ready; }
    // One step into the bytes given; zlib's result.
    int Step(Bytef* output, uInt room)
    {
        m_stream.next_out = output;
        m_stream.avail_out = room;
        return inflate(&m_stream, Z_NO_FLUSH);
    }
    uLong Produced() const { return m_stream.total_out; }
    uInt RoomLeft() const { return m_stream.avail_out; }

private:
    z_stream m_stream{};
    bool m_ready = false;
};

}  // namespace

HRESULT CZipMethodEncryption::EncryptBuff(const BYTE* input, LONG inputLength, BYTE* output, LONG* size, GoTlsRecord*)
{
    if (!IsUsable(input, inputLength, output, size)) return E_FAIL;
    uLongf produced = static_cast<uLongf>(*size);
    const int result = compress2(output, &produced, input, static_cast<uLong>(inputLength), 1);
    if (result == Z_OK) {
        *size = static_cast<LONG>(produced);
        return S_OK;
    }
    if (result != Z_BUF_ERROR) return E_FAIL;
    // zlib reports only what it wrote when the output was too small; the
    // block's compressed size never passes its bound.
    const uLong bound = compressBound(static_cast<uLong>(inputLength));
    *size = static_cast<LONG>(bound > static_cast<uLong>(*size) ? bound : static_cast<uLong>(*size) * 2);
    return TYPE_E_BUFFERTOOSMALL;
}

HRESULT CZipMethodEncryption::DecryptBuff(const BYTE* input, LONG inputLength, BYTE* output, LONG* size, GoTlsRecord*)
{
    if (!IsUsable(input, inputLength, output, size)) return E_FAIL;
    InflateStream stream(input, inputLength);
    if (!stream.IsReady()) return E_FAIL;
    const auto given = static_cast<uLong>(*size);
    int result = stream.Step(output, static_cast<uInt>(given));
    while (result == Z_OK && stream.RoomLeft() > 0) result = stream.Step(output + stream.Produced(), stream.RoomLeft());
    if (result == Z_STREAM_END) {
        *size = static_cast<LONG>(stream.Produced());
        return S_OK;
    }
    // The output is full: the rest is inflated in steps into a scratch block
    // only to learn the size wanted, and no further than one byte past what
    // a frame may become.
    if ((result != Z_OK && result != Z_BUF_ERROR) || stream.RoomLeft() > 0) return E_FAIL;
    std::array<Bytef, 4096> scratch;
    while (stream.Produced() <= static_cast<uLong>(kGoMaxFrameBytes)) {
        result = stream.Step(scratch.data(), static_cast<uInt>(scratch.size()));
        if (result == Z_STREAM_END) {
            if (stream.Produced() <= given) {
                *size = static_cast<LONG>(stream.Produced());
                return S_OK;
            }
            *size = static_cast<LONG>(stream.Produced());
            return TYPE_E_BUFFERTOOSMALL;
        }
        if (result != Z_OK) return E_FAIL;
    }
    *size = kGoMaxFrameBytes + 1;
    return TYPE_E_BUFFERTOOSMALL;
}
