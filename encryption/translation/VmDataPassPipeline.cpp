/*
 * Runs one pass's read-ahead as a ring of slots, each owning an aligned buffer that is filled by
 * posting Prepare to the shared worker. Next waits on a slot's ready flag. Release recycles the
 * oldest taken slot for the next chunk not yet queued. Three indexes only move forward:
 * m_nextIndex counts chunks handed out, m_releaseIndex chunks handed back, and m_queuedIndex reads
 * requested. m_outstanding counts posted work so the destructor can wait for all of it.
 */
#include "encryption/translation/VmDataPassPipeline.h"

#include "encryption/trailer/VmFcc.h"
#include "encryption/trailer/VmFileMetadata.h"
#include "encryption/trailer/VmTranslationFile.h"
#include "encryption/translation/VmDataPassWorker.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "platform/WinError.h"

#include <algorithm>
#include <cstring>
#include <utility>

CVmDataPassPipeline::CVmDataPassPipeline(const CVmTranslationFile& file, CVmFcc& fcc, const Plan& plan)
    : m_file(file),
      m_fcc(fcc),
      m_plan(plan),
      m_nextIndex(plan.firstChunk),
      m_releaseIndex(plan.firstChunk),
      m_queuedIndex(plan.firstChunk)
{}

CVmDataPassPipeline::~CVmDataPassPipeline()
{
    // Queued work still runs its wrapper, skipping only the body, so the count drains and the
    // buffers outlive every use by the worker.
    CGoScopedLock lock(m_mutex);
    m_stopping = true;
    m_changed.wait(lock.Native(), [this]() REQUIRES(m_mutex) { return m_outstanding == 0; });
}

bool CVmDataPassPipeline::HasChunk(DWORD index) const
{
    return static_cast<LONGLONG>(index) * m_plan.chunkSize < m_plan.range;
}

CVmDataPassPipeline::Slot& CVmDataPassPipeline::SlotOf(DWORD index)
{
    // With firstChunk 4 and 5 slots, chunk 9 shares slot 0 with chunk 4, so chunk 4 must be
    // released before chunk 9 is queued.
    return m_slots[(index - m_plan.firstChunk) % m_slots.size()];
}

HRESULT CVmDataPassPipeline::Start()
{
    if (m_plan.range <= 0 || m_plan.chunkSize == 0 || m_plan.sectorSize == 0) return S_OK;
    // A range shorter than a chunk needs only its sector-rounded size: a range of 1000 with
    // 512-byte sectors gets 1024-byte buffers.
    const LONGLONG chunkBytes = std::min<LONGLONG>(m_plan.chunkSize, VmRoundUp(m_plan.range, m_plan.sectorSize));
    const LONGLONG chunks = (m_plan.range + m_plan.chunkSize - 1) / m_plan.chunkSize - m_plan.firstChunk;
    if (chunks <= 0) return S_OK;
    // A group of 8 gives 10 slots; with only 3 chunks left there are 3.
    const LONGLONG depth = std::max<DWORD>(m_plan.groupChunks, 1) + kReadAhead;
    m_slots.resize(static_cast<std::size_t>(std::min(depth, chunks)));
    for (Slot& slot : m_slots) {
        slot.buffer =
            vmplat::MakeAlignedBuffer(CVmTranslationJournal::kSlotHeaderRoom + static_cast<std::size_t>(chunkBytes));
        if (!slot.buffer) return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
    }
    for (Slot& slot : m_slots) Queue(slot, m_queuedIndex++);
    return S_OK;
}

CVmDataPassPipeline::Chunk* CVmDataPassPipeline::Next()
{
    if (m_slots.empty() || !HasChunk(m_nextIndex)) return nullptr;
    Slot& slot = SlotOf(m_nextIndex);
    // Returns the chunk even when preparing it failed; the caller checks its result.
    Wait(slot);
    ++m_nextIndex;
    return &slot.chunk;
}

void CVmDataPassPipeline::Wait(const Slot& slot)
{
    CGoScopedLock lock(m_mutex);
    m_changed.wait(lock.Native(), [&slot] { return slot.ready; });
}

void CVmDataPassPipeline::Release()
{
    // Does nothing when no chunk is taken; after the last chunk is queued, the slot just stays
    // idle.
    if (m_releaseIndex == m_nextIndex) return;
    Slot& slot = SlotOf(m_releaseIndex++);
    if (HasChunk(m_queuedIndex)) Queue(slot, m_queuedIndex++);
}

void CVmDataPassPipeline::Queue(Slot& slot, DWORD index)
{
    {
        CGoScopedLock lock(m_mutex);
        slot.chunk = Chunk{};
        slot.chunk.index = index;
    }
    Post(slot, [this, &slot] { Prepare(slot); });
}

void CVmDataPassPipeline::MakePlain(Chunk& chunk)
{
    // Posting clears the slot's ready flag again, so WaitPlain waits on the same flag that Next
    // used.
    Post(SlotOf(chunk.index), [this, &chunk] {
        const HRESULT hr = m_fcc.Translate(chunk.data, chunk.count, false);
        if (FAILED(hr)) {
            chunk.result = hr;
            chunk.failure = Failure::Translate;
        }
    });
}

void CVmDataPassPipeline::WaitPlain(const Chunk& chunk) { Wait(SlotOf(chunk.index)); }

template <typename Work>
void CVmDataPassPipeline::Post(Slot& slot, Work work)
{
    {
        CGoScopedLock lock(m_mutex);
        // Cleared before the work is handed off, so a Wait right after Post cannot see the
        // previous ready. The lock is let go before posting because the work may run on this
        // thread.
        slot.ready = false;
        ++m_outstanding;
    }
    CVmDataPassWorker::Post([this, &slot, work] {
        bool skip = false;
        {
            CGoScopedLock lock(m_mutex);
            skip = m_stopping;
        }
        if (!skip) work();
        // Told under the lock: the pipeline may be gone once it is let go.
        CGoScopedLock lock(m_mutex);
        slot.ready = true;
        --m_outstanding;
        m_changed.notify_all();
    });
}

void CVmDataPassPipeline::Prepare(Slot& slot)
{
    // Leaves kSlotHeaderRoom free bytes in front of the chunk in the same buffer.
    slot.chunk.data = slot.buffer.get() + CVmTranslationJournal::kSlotHeaderRoom;
    PrepareChunk(m_file, m_fcc, m_plan, slot.chunk);
}

void CVmDataPassPipeline::PrepareChunk(const CVmTranslationFile& file, CVmFcc& fcc, const Plan& plan, Chunk& chunk)
{
    chunk.offset = static_cast<LONGLONG>(chunk.index) * plan.chunkSize;
    // With a range of 10000, chunkSize 4096, 512-byte sectors and index 2: offset 8192, wanted
    // 1808, count 2048.
    const auto wanted = static_cast<DWORD>(std::min<LONGLONG>(plan.chunkSize, plan.range - chunk.offset));
    chunk.count = static_cast<DWORD>(VmRoundUp(wanted, plan.sectorSize));

    // Only the range is used: a decryption never takes in the trailer.
    HRESULT hr = file.ReadExactlyAt(chunk.offset, chunk.data, wanted);
    if (FAILED(hr)) {
        chunk.result = hr;
        chunk.failure = Failure::Read;
        return;
    }
    // Zeroes the 240 bytes past the range in that example, so the padding written is always zero.
    std::memset(chunk.data + wanted, 0, chunk.count - wanted);
    // Encrypting, the journal keeps the cipher text about to be written;
    // decrypting, the cipher text about to be overwritten: never plain bytes.
    DWORD* checksum = plan.checksum ? &chunk.checksum : nullptr;
    if (plan.encrypt) hr = fcc.Translate(chunk.data, chunk.count, true, checksum);
    else if (checksum != nullptr) hr = fcc.Checksum(chunk.data, chunk.count, *checksum);
    if (FAILED(hr)) {
        chunk.result = hr;
        chunk.failure = Failure::Translate;
    }
}
