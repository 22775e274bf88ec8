/*
 * Reads the first and last chunks of the record's range from the file through PrepareChunk, on the
 * caller's thread with a single buffer, and stores their CRC-32s. The plan leaves encrypt at its
 * default of true, so each sum covers the chunk's bytes after encryption.
 */
#include "encryption/translation/VmFoundChunks.h"

#include "encryption/translation/VmDataPassPipeline.h"
#include "platform/AlignedBuffer.h"
#include "platform/WinError.h"

HRESULT VmSumFoundChunks(const CVmTranslationFile& file, CVmFcc& fcc, const CVmTranslationJournal::Record& entry,
                         CVmTranslationJournal::Record::FoundChunks& sums)
{
    sums = {};
    const DWORD chunks = entry.GetChunkCount();
    if (chunks == 0) return S_OK;
    vmplat::AlignedBuffer buffer = vmplat::MakeAlignedBuffer(entry.GetSlotSize());
    if (!buffer) return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
    CVmDataPassPipeline::Plan plan;
    plan.range = entry.GetRange();
    plan.sectorSize = entry.sectorSize;
    plan.chunkSize = entry.chunkSize;
    plan.checksum = true;
    const auto sum = [&](DWORD index, DWORD& value) {
        CVmDataPassPipeline::Chunk chunk;
        chunk.index = index;
        chunk.data = buffer.get();
        CVmDataPassPipeline::PrepareChunk(file, fcc, plan, chunk);
        value = chunk.checksum;
        return chunk.result;
    };
    const HRESULT hr = sum(0, sums.first);
    // With a single chunk, last equals first. On failure, last copies whatever first holds.
    if (FAILED(hr) || chunks == 1) {
        sums.last = sums.first;
        return hr;
    }
    return sum(chunks - 1, sums.last);
}
