// covers the packet frames of the traffic methods (GoTEParser and the copy,
// XOR and zlib methods): any bytes are read as a connection's frames, and
// every block a frame gives is written whole as a frame again and must read
// back the same.
#include "tests/fuzz/FuzzTargets.h"

#include "ZiVir/xmlrpc/base/GoIOBuff.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcLimits.h"
#include "ZiVir/xmlrpc/traffic/BaseMethodEncryption.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryption.h"
#include "tests/fuzz/FuzzTransport.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr LONG kMethods[] = {kGoTrafficMethodCopy, kGoTrafficMethodXor, kGoTrafficMethodZip};

// The longest body a reader's parser takes: its body buffer grows no
// further than this, and the closing tag passes through it too.
LONG LargestReadableBody()
{
    static const LONG largest = [] {
        CGoIOBuff body;
        while (SUCCEEDED(body.Increment())) {
        }
        return body.GetCapacity() - static_cast<LONG>(sizeof("</packet>") - 1) - 1;
    }();
    return largest;
}

// Parses what the raw input holds; each whole frame's block is added.
// False when the connection would end (a fake packet, a body that does not
// decrypt).
bool TakeFrames(CGoTrafficEncryption& reader, std::vector<std::string>& blocks)
{
    CGoIOBuff& raw = reader.GetRawInput();
    while (raw.GetPosition() < raw.GetLength()) {
        if (FAILED(reader.GetParser().Parse(raw))) return false;
        if (reader.GetParser().GetState() != CGoTEParser::kComplete) return true;
        if (reader.Decrypt() != S_OK) return false;
        std::string& block = blocks.emplace_back();
        char buffer[4096];
        for (DWORD got = 0; (got = reader.ReadDecrypted(buffer, sizeof(buffer))) > 0;) block.append(buffer, got);
    }
    return true;
}

// Feeds the bytes to the reader in pieces of its raw buffer's size.
bool Feed(CGoTrafficEncryption& reader, const BYTE* data, std::size_t size, std::vector<std::string>& blocks)
{
    CGoIOBuff& raw = reader.GetRawInput();
    for (std::size_t offset = 0; offset < size;) {
        const auto piece = std::min<std::size_t>(size - offset, static_cast<std::size_t>(raw.GetCapacity()));
        std::memcpy(raw.GetData(), data + offset, piece);
        raw.SetPosition(0);
        raw.SetLength(static_cast<LONG>(piece));
        offset += piece;
        if (!TakeFrames(reader, blocks)) return false;
    }
    return true;
}

// The writer and the reader of one connection, used for one block after
// the other.
std::string WrittenAndReadBack(CGoTrafficEncryption& writer, CGoTrafficEncryption& reader, const std::string& block)
{
    if (FAILED(writer.MakeOutputEncryptBuffer(block.data(), static_cast<LONG>(block.size()))))
        return "a block read from a frame cannot be written";
    std::vector<std::string> again;
    if (!Feed(reader, writer.GetOutput(), static_cast<std::size_t>(writer.GetOutputLength()), again)) {
        // The system's senders write blocks of at most 8192 bytes; a larger
        // block's body may pass what a reader takes.
        if (writer.GetOutputLength() - kGoFrameOverhead > LargestReadableBody()) return {};
        return "a frame written does not read back";
    }
    if (again.size() != 1 || again.front() != block) return "a frame written reads back changed";
    return {};
}

}  // namespace

const std::size_t kVmFuzzTrafficFrameMaxLength = 1 + static_cast<std::size_t>(kGoMaxFrameBytes);

std::string VmFuzzTrafficFrame(const std::uint8_t* data, std::size_t size)
{
    // The traffic methods are the started transport's.
    if (size < 1 || size > kVmFuzzTrafficFrameMaxLength || VmFuzzTransport() == nullptr) return {};
    const LONG method = kMethods[data[0] % std::size(kMethods)];
    CGoTrafficEncryption reader;
    if (FAILED(reader.SetMethod(method))) return "a traffic method is missing";
    std::vector<std::string> blocks;
    Feed(reader, data + 1, size - 1, blocks);
    // A sender writes each block in a frame of its own, and no empty one;
    // joined, the bodies of two frames could form a closing tag. Whole
    // blocks, up to what a frame may become, so the writer's growth of its
    // output (zlib's compressBound) is tried as well.
    CGoTrafficEncryption writer;
    CGoTrafficEncryption again;
    if (FAILED(writer.SetMethod(method)) || FAILED(again.SetMethod(method))) return "a traffic method is missing";
    for (const std::string& block : blocks) {
        if (block.empty()) continue;
        const std::string finding = WrittenAndReadBack(writer, again, block);
        if (!finding.empty()) return finding;
    }
    return {};
}
