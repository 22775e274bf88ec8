// The fuzz targets of the readers that take outside input: XML documents
// (read, written back and read again), the trailers of encrypted files, key
// repositories, translation journals, and the transport's packet frames,
// greeting documents and whole server connections. Each takes any bytes and returns
// what did not hold for them, empty when all did; a crash or a sanitizer
// report is a finding too.
//
// A test program replays the committed corpora (tests/data/fuzz/<name>/)
// through them in every run. Configured with VM_FUZZ (clang), one libFuzzer
// program per target grows those corpora.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using VmFuzzTarget = std::string (*)(const std::uint8_t* data, std::size_t size);

struct VmFuzzTargetEntry {
    const char* name;  // also the folder of its corpus
    VmFuzzTarget run;
    // The longest input its libFuzzer program tries unless told otherwise
    // (-max_len); 0 leaves libFuzzer's default, the corpus's longest input.
    std::size_t maxLength = 0;
};

// Every target, in a fixed order.
const std::vector<VmFuzzTargetEntry>& VmFuzzTargets();
// The target of that name; null for none.
const VmFuzzTargetEntry* VmFindFuzzTarget(const std::string& name);

std::string VmFuzzXmlDocument(const std::uint8_t* data, std::size_t size);
// The first byte chooses the volume's sector size (odd: 4096, even: 512);
// the rest is the file.
std::string VmFuzzFileTrailer(const std::uint8_t* data, std::size_t size);
std::string VmFuzzKeyRepository(const std::uint8_t* data, std::size_t size);
// The first byte's low bit set makes the journal's checksum right; the rest
// is the journal beside a file.
std::string VmFuzzTranslationJournal(const std::uint8_t* data, std::size_t size);
// The first byte chooses the traffic method (copy, XOR, zlib); the rest are
// a connection's received bytes, up to what one frame's body may become
// (kVmFuzzTrafficFrameMaxLength in all).
std::string VmFuzzTrafficFrame(const std::uint8_t* data, std::size_t size);
extern const std::size_t kVmFuzzTrafficFrameMaxLength;
// The first byte chooses the side and the kind of connection; the rest is
// the peer's greeting document.
std::string VmFuzzGreeting(const std::uint8_t* data, std::size_t size);
// What a client sends on a connection to the started transport.
std::string VmFuzzConnection(const std::uint8_t* data, std::size_t size);

// A private folder for the targets that read files, made on first use and
// removed when the process ends.
const std::string& VmFuzzFolder();
// Writes the bytes into that file, replacing what it held.
bool VmFuzzWriteFile(const std::string& path, const std::uint8_t* data, std::size_t size);
