// The read-ahead of one data pass: chunks of the file read and prepared on
// the process's data-pass worker while the caller keeps and writes the
// chunks before them. Encrypting, a chunk is prepared by encrypting it in
// place. Decrypting, the bytes read stay as they are: the journal keeps the
// cipher text about to be overwritten, and the chunk is decrypted in place
// only once it is kept (see MakePlain). With a journal, each chunk's CRC-32
// is summed in the cipher's lanes as it is prepared. Every chunk under way
// has an aligned buffer of its own: the caller's group and kReadAhead more.
//
// The caller takes the chunks in order with Next, up to a group of them at
// a time, and hands them back in the same order with Release; a chunk
// handed back takes the read after the last one under way. Decrypting, the
// caller hands a taken chunk to MakePlain once its cipher text is kept, and
// WaitPlain gives it back plain: the worker decrypts while the caller
// flushes the journal.
#pragma once

#include "platform/AlignedBuffer.h"
#include "platform/GoStdMutex.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <condition_variable>
#include <vector>

class CVmFcc;
class CVmTranslationFile;

class CVmDataPassPipeline {
public:
    // Chunks read and prepared while the caller's group is kept and written.
    static constexpr unsigned kReadAhead = 2;

    struct Plan {
        // The pass covers [firstChunk * chunkSize, range) in chunks of
        // chunkSize bytes, each filled with zeros up to a whole number of
        // sectors.
        LONGLONG range = 0;
        DWORD sectorSize = 0;
        DWORD chunkSize = 0;
        DWORD firstChunk = 0;
        // The most chunks the caller holds at once.
        DWORD groupChunks = 1;
        bool encrypt = true;
        bool checksum = false;
    };

    // What failed when a chunk could not be prepared.
    enum class Failure { None, Read, Translate };

    struct Chunk {
        DWORD index = 0;
        LONGLONG offset = 0;
        // Bytes to write: the bytes of the range, zero-filled to a sector.
        DWORD count = 0;
        // The chunk's bytes, encrypted, or (decrypting) as read, with
        // CVmTranslationJournal::kSlotHeaderRoom bytes free before them.
        BYTE* data = nullptr;
        // The CRC-32 of the prepared bytes, when the plan asks for it.
        DWORD checksum = 0;
        HRESULT result = S_OK;
        Failure failure = Failure::None;
    };

    CVmDataPassPipeline(const CVmTranslationFile& file, CVmFcc& fcc, const Plan& plan);
    // Waits until the worker has let go of every buffer.
    ~CVmDataPassPipeline();
    CVmDataPassPipeline(const CVmDataPassPipeline&) = delete;
    CVmDataPassPipeline& operator=(const CVmDataPassPipeline&) = delete;

    // Takes the buffers and starts the first reads:
    // HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY) when the memory cannot be
    // had.
    HRESULT Start();
    // The next chunk of the pass once it is prepared (check its result), or
    // null after the last one.
    Chunk* Next();
    // Gives back the oldest chunk that Next handed out.
    void Release();
    // Decrypts a taken chunk in place on the worker.
    void MakePlain(Chunk& chunk);
    // Waits until the chunk handed to MakePlain is plain (check its result).
    void WaitPlain(const Chunk& chunk);

    // Reads chunk `chunk.index` of the plan's range into `chunk.data` (room
    // for a whole chunk) and prepares it as Next hands it out, on the
    // caller's thread.
    static void PrepareChunk(const CVmTranslationFile& file, CVmFcc& fcc, const Plan& plan, Chunk& chunk);

private:
    struct Slot {
        vmplat::AlignedBuffer buffer;
        Chunk chunk;
        bool ready = false;  // under m_mutex
    };

    bool HasChunk(DWORD index) const;
    Slot& SlotOf(DWORD index);
    // Queues the read of chunk `index` into the slot.
    void Queue(Slot& slot, DWORD index);
    // Runs `work` on the worker; the slot is ready again after it.
    template <typename Work>
    void Post(Slot& slot, Work work);
    void Wait(const Slot& slot);
    // On the worker: reads and prepares the slot's chunk.
    void Prepare(Slot& slot);

    const CVmTranslationFile& m_file;
    CVmFcc& m_fcc;
    Plan m_plan;
    std::vector<Slot> m_slots;
    DWORD m_nextIndex = 0;
    DWORD m_releaseIndex = 0;
    DWORD m_queuedIndex = 0;

    CGoStdMutex m_mutex;
    std::condition_variable m_changed;
    unsigned m_outstanding GUARDED_BY(m_mutex) = 0;
    // Set when the pass ends early: queued reads are skipped.
    bool m_stopping GUARDED_BY(m_mutex) = false;
};
