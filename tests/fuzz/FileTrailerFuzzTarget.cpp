// covers the trailer reader of encrypted files (VmFileMetadata, VmFileAce,
// VmFileTrailerHeader): any file is read as the engine reads it, and every
// entry read is written out again.
#include "tests/fuzz/FuzzTargets.h"

#include "encryption/trailer/VmFileMetadata.h"
#include "encryption/trailer/VmTranslationFile.h"
#include "platform/Volume.h"

#include <vector>

namespace {

std::string ReadTrailer(const std::uint8_t* data, std::size_t size)
{
    const std::string path = VmFuzzFolder() + "/file.bin";
    if (!VmFuzzWriteFile(path, data + 1, size - 1)) return "the file could not be written";

    CVmTranslationFile file;
    if (FAILED(file.Open(path, CVmTranslationFile::Access::Read))) return "the file could not be opened";
    CVmFileMetadata record;
    if (FAILED(record.ReadFromFile(file, path))) return {};
    // A trailer read lies within the file, after the data area, which holds
    // the plain bytes.
    const auto fileSize = static_cast<LONGLONG>(size - 1);
    if (record.HasTrailer() && (record.GetPlainSize() > record.GetDataSize() || record.GetDataSize() >= fileSize))
        return "the record's sizes do not fit the file";
    record.GetVaultionState();
    for (const auto& entry : record.GetAces()) {
        std::vector<BYTE> out(entry->GetSerializedSize());
        std::size_t written = 0;
        if (FAILED(entry->Serialize(out.data(), written)) || written != out.size())
            return "an entry read cannot be written";
    }
    return {};
}

}  // namespace

std::string VmFuzzFileTrailer(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return {};
    vmplat::SetSectorSizeOverride((data[0] & 1) != 0 ? 4096 : 512);
    std::string finding = ReadTrailer(data, size);
    vmplat::SetSectorSizeOverride(0);
    return finding;
}
