/*
 * Overwrites a shell item's stream pass by pass. The stream's length is measured once, and
 * NextPass refills the method's 4096-byte buffer before each pass. Each pass rewrites whole blocks
 * from position 0 and is committed before the next pass starts.
 */
#include "encryption/erase/BmSecureDeleteStream.h"

#include "encryption/erase/BmDefaultSecureDeleteMethod.h"

#include <cstdint>
#include <memory>

namespace {

// This is both the buffer size asked of the method and the size of every write, so each write
// sends the whole buffer.
constexpr DWORD kBlockSize = 4096;

// The stream's length, found by seeking to its end and back.
bool GetStreamSize(vmplat::ShellStream& stream, std::uint64_t& size)
{
    std::uint64_t position = 0;
    // The current position is restored afterwards, so measuring does not move the stream.
    return SUCCEEDED(stream.Seek(0, STREAM_SEEK_CUR, &position)) && SUCCEEDED(stream.Seek(0, STREAM_SEEK_END, &size)) &&
           SUCCEEDED(stream.Seek(static_cast<std::int64_t>(position), STREAM_SEEK_SET, nullptr));
}

bool WriteStreamPass(vmplat::ShellStream& stream, const BYTE* block, std::uint64_t size)
{
    if (FAILED(stream.Seek(0, STREAM_SEEK_SET, nullptr))) return false;
    // Only whole blocks are written: a 5000-byte stream gets two writes, or 8192 bytes.
    for (std::uint64_t position = 0; position < size; position += kBlockSize) {
        if (FAILED(stream.Write(block, kBlockSize))) return false;
    }
    return SUCCEEDED(stream.Commit());
}

}  // namespace

bool BmSecureDeleteStream(const std::wstring& item, const vmplat::ShellFolder& folder, IBmSecureDeleteMethod* method)
{
    IBmSecureDeleteMethod& passes = method != nullptr ? *method : BmDefaultSecureDeleteMethod();
    std::unique_ptr<vmplat::ShellStream> stream;
    if (FAILED(folder.BindToStream(item, stream))) return false;

    std::uint64_t size = 0;
    if (!GetStreamSize(*stream, size)) return false;
    const BYTE* block = passes.GetBuffer(kBlockSize);
    if (block == nullptr) return false;
    while (passes.NextPass()) {
        if (!WriteStreamPass(*stream, block, size)) return false;
    }
    return !passes.Failed();
}
