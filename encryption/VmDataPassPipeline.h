// The read-ahead of one data pass: chunks of the file read and prepared on
// the process's data-pass worker while the caller writes the chunks before
// them. Encrypting, a chunk is prepared by encrypting it in place.
// Decrypting, the bytes read stay as they are for the journal (it keeps the
// cipher text about to be overwritten) and a copy is decrypted for the
// file. With a journal, each chunk's CRC-32 is summed in the cipher's lanes
// as it is prepared. Every chunk under way has aligned buffers of its own,
// so that it can be read and written past the page cache: at most kDepth
// chunks encrypting, kDecryptDepth decrypting (two buffers each).
//
// The caller takes the chunks in order with Next and hands each back with
// Release before it takes the next; the chunk handed back takes the read
// after the last one under way.
#pragma once

#include "platform/AlignedBuffer.h"
#include "platform/WinTypes.h"

#include <condition_variable>
#include <mutex>
#include <vector>

class CVmFcc;
class CVmTranslationFile;

class CVmDataPassPipeline {
public:
    // Chunk n is written while n + 1 waits prepared and n + 2 is read.
    static constexpr unsigned kDepth = 3;
    // Chunk n is written while n + 1 is read and decrypted.
    static constexpr unsigned kDecryptDepth = 2;

    struct Plan {
        // The pass covers [0, range) in chunks of chunkSize bytes, each
        // filled with zeros up to a whole number of sectors.
        LONGLONG range = 0;
        DWORD sectorSize = 0;
        DWORD chunkSize = 0;
        DWORD firstChunk = 0;
        // When set, the first chunk's bytes (already encrypted, already in
        // the journal) instead of a read; nothing is done to them.
        const std::vector<BYTE>* redo = nullptr;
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
        bool redo = false;
        // The bytes for the journal, with
        // CVmTranslationJournal::kSlotHeaderRoom bytes free before them.
        BYTE* data = nullptr;
        // The bytes for the file: `data` itself when encrypting.
        BYTE* output = nullptr;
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
    const Chunk* Next();
    // Gives the chunk that Next handed out back.
    void Release();

private:
    struct Slot {
        vmplat::AlignedBuffer buffer;
        // Decrypting: the plain bytes.
        vmplat::AlignedBuffer plain;
        Chunk chunk;
        bool ready = false;
    };

    bool HasChunk(DWORD index) const;
    // Queues the read of chunk `index` into the slot.
    void Queue(Slot& slot, DWORD index);
    // On the worker: reads and prepares the slot's chunk.
    void Prepare(Slot& slot);
    // Decrypting: the plain copy of the chunk's bytes.
    void Decrypt(Chunk& chunk);

    const CVmTranslationFile& m_file;
    CVmFcc& m_fcc;
    Plan m_plan;
    DWORD m_capacity = 0;
    std::vector<Slot> m_slots;
    DWORD m_nextIndex = 0;
    DWORD m_queuedIndex = 0;
    Slot* m_handedOut = nullptr;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    unsigned m_outstanding = 0;
    // Set when the pass ends early: queued reads are skipped.
    bool m_stopping = false;
};
