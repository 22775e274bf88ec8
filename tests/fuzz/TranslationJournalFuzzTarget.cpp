// covers the translation journal's reader (VmTranslationJournal): any bytes
// beside a file are loaded as the engine loads them, and a journal that
// loads has the point its pass resumes at looked for and its trailers parsed.
#include "tests/fuzz/FuzzTargets.h"

#include "encryption/trailer/VmFileMetadata.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "platform/LittleEndian.h"

#include <vector>

#include <zlib.h>

namespace {

// The journal's header: 64 bytes, the trailers' sizes at 40 and 44, the
// checksum of the header's first 60 bytes and both trailers at 60.
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kChecksumOffset = 60;

// Changed bytes almost never keep the checksum right, and a journal whose
// checksum is wrong is dropped as torn before anything else is looked at:
// the checksum is made right again, so that changes reach the checks behind
// it.
void MakeChecksumRight(std::vector<BYTE>& journal)
{
    if (journal.size() < kHeaderSize) return;
    const std::size_t trailers = std::size_t{vmplat::ReadLe<DWORD>(&journal[40])} + vmplat::ReadLe<DWORD>(&journal[44]);
    if (trailers > journal.size() - kHeaderSize) return;
    uLong crc = crc32(0, journal.data(), kChecksumOffset);
    crc = crc32_z(crc, journal.data() + kHeaderSize, trailers);
    vmplat::WriteLe<DWORD>(&journal[kChecksumOffset], static_cast<DWORD>(crc));
}

}  // namespace

std::string VmFuzzTranslationJournal(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return {};
    std::vector<BYTE> bytes(data + 1, data + size);
    if ((data[0] & 1) != 0) MakeChecksumRight(bytes);
    const std::string file = VmFuzzFolder() + "/file.bin";
    const std::string path = VmJournalPathFor(file);
    if (!VmFuzzWriteFile(path, bytes.data(), bytes.size())) return "the journal could not be written";
    CVmTranslationJournal journal;
    CVmTranslationJournal::LoadResult loaded = CVmTranslationJournal::LoadResult::Absent;
    const HRESULT hr = journal.Load(file, loaded, false);
    if (SUCCEEDED(hr) && loaded == CVmTranslationJournal::LoadResult::Absent) return "a journal present was not found";
    if (FAILED(hr) || loaded != CVmTranslationJournal::LoadResult::Loaded) return {};

    const CVmTranslationJournal::Record& record = journal.GetRecord();
    if (record.GetSlotSize() > record.chunkSize) return "a slot is larger than a chunk";
    CVmTranslationJournal::Resume resume;
    if (journal.FindResume(resume) == S_OK && (resume.redoFirst > resume.next || resume.next > record.GetChunkCount()))
        return "the pass would resume outside the operation";
    for (const std::vector<BYTE>* trailer : {&record.newTrailer, &record.oldTrailer}) {
        CVmFileMetadata parsed;
        CVmTranslationJournal::ParseTrailer(*trailer, record.algorithm, parsed);
    }
    return {};
}
