// CVmTranslationJournal: the small file beside a file under in-place
// translation that lets an interrupted encryption, re-keying or decryption be
// finished later. It is written and made durable before the first byte of
// the file changes and removed only when the file is complete and durable.
//
// It holds what finishing needs and nothing secret in the clear: the
// operation, the plain and data sizes, sector and chunk sizes, algorithm, the
// attributes to give back, the new trailer (encryption, re-keying: its access
// entries carry the file key wrapped) and the old trailer (re-keying,
// decryption), and two slots that hold, in turn, the encrypted form of the
// chunk being rewritten. A slot is written and flushed before its chunk in
// the file is touched, and the next slot only after that chunk is durable,
// so the whole slot with the highest chunk index tells where the pass stood:
// the chunks before it are done, it is to be written again from the slot, the
// chunks after it are untouched.
//
// Layout (little-endian): a 64-byte header ("VMJOURN1", operation,
// algorithm, version, sector size, chunk size, attributes, plain size, data
// size, trailer sizes, CRC-32 of the header and trailers), the new and the
// old trailer in trailer order (header sector first), then from the next
// 4 KiB boundary two slots of one 4 KiB slot header ("VMJSLOT1", chunk
// index, length, CRC-32 of the data, CRC-32 of the slot header) and the
// chunk's bytes.
#pragma once

#include "encryption/VmTranslationFile.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

class CVmFileMetadata;

enum class VmJournalOperation : BYTE { Encrypt = 1, ReKey = 2, Decrypt = 3 };

// The points of a journalled translation, in their order, for the test hook.
enum class VmJournalStep {
    JournalWritten,      // durable, before the file changes
    SlotWritten,         // chunk `index` kept in the journal and flushed
    ChunkWritten,        // chunk `index` written into the file and flushed
    TrailerBodyWritten,  // also the point before the header sector
    HeaderWritten,
    EndSet,
    FileFlushed,
    JournalRemoved,
};

// The journal's name for a file: ".<name>.vmjournal" in the same folder (a
// digest stands in for a name too long to carry the additions).
std::string VmJournalPathFor(const std::string& filePath);
// True for a name (without folder) that this program gives its journals;
// lists of a folder leave such files out.
bool IsVmJournalName(const std::string& name);

class CVmTranslationJournal {
public:
    // Data moves in chunks of this size; a journal keeps the size it was
    // written with.
    static constexpr DWORD kChunkSize = 0x400000;
    // The block before each slot's data that holds its header.
    static constexpr DWORD kSlotHeaderRoom = 4096;

    struct Record {
        VmJournalOperation operation = VmJournalOperation::Encrypt;
        BYTE algorithm = 0;
        DWORD sectorSize = 0;
        DWORD chunkSize = kChunkSize;
        // Attributes to set again when the operation is finished (0: none).
        DWORD restoreAttributes = 0;
        LONGLONG plainSize = 0;
        // Where the trailer begins (D).
        LONGLONG dataSize = 0;
        std::vector<BYTE> newTrailer;
        std::vector<BYTE> oldTrailer;

        bool HasDataPass() const { return operation != VmJournalOperation::ReKey; }
        bool Encrypts() const { return operation != VmJournalOperation::Decrypt; }
        // The bytes of the data pass: the plain size when encrypting, the data
        // area when decrypting, none when re-keying.
        LONGLONG GetRange() const;
        DWORD GetChunkCount() const;
        // The largest chunk the pass writes (the last is zero-filled up to
        // the sector size).
        DWORD GetSlotSize() const;
    };

    enum class LoadResult {
        Absent,  // no journal beside the file
        Torn,    // a journal whose writing never finished: the file is untouched
        Loaded,
    };

    CVmTranslationJournal() = default;
    CVmTranslationJournal(const CVmTranslationJournal&) = delete;
    CVmTranslationJournal& operator=(const CVmTranslationJournal&) = delete;

    // Writes the journal with room for its slots and makes it and its folder
    // entry durable. On failure nothing of it is left and the code (the
    // HRESULT_FROM_WIN32 of the device's error) is returned.
    HRESULT Create(const std::string& filePath, const Record& record);
    // Reads the journal beside the file. An I/O failure is returned; a
    // journal whose record makes no sense (written by something else) gives
    // HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) and is left alone.
    // Opened for reading only, the journal can be read but not written.
    HRESULT Load(const std::string& filePath, LoadResult& result, bool forWriting = true);
    const Record& GetRecord() const { return m_record; }

    // The whole slot with the highest chunk index: S_OK with the chunk's
    // index and bytes, S_FALSE when no chunk was kept yet.
    HRESULT FindLastChunk(DWORD& index, std::vector<BYTE>& data) const;
    // Keeps a chunk's bytes, whose CRC-32 is `checksum`, in the slot of its
    // index and flushes them. The kSlotHeaderRoom bytes before `data` are
    // the caller's: the slot's header block is built there, so that header
    // and data reach the journal in one write.
    HRESULT KeepChunk(DWORD index, BYTE* data, DWORD count, DWORD checksum);
    // Closes and removes the journal, then flushes the folder.
    HRESULT Remove();
    // Removes a journal beside the file that Load found torn.
    static HRESULT RemoveTorn(const std::string& filePath);

    // The access entries of a trailer kept in the journal, into a record
    // that knows nothing else but the algorithm.
    static HRESULT ParseTrailer(const std::vector<BYTE>& trailer, BYTE algorithm, CVmFileMetadata& record);

    // Tests only: the chunk size new journals use (0: kChunkSize), and a
    // function told of every step of a journalled translation.
    static DWORD GetChunkSize();
    static void SetChunkSizeForTest(DWORD bytes);
    using StepHook = void (*)(VmJournalStep step, DWORD index);
    static void SetStepHookForTest(StepHook hook);
    static void ReachStep(VmJournalStep step, DWORD index = 0);

private:
    LONGLONG SlotOffset(DWORD slot) const;

    Record m_record;
    CVmTranslationFile m_file;
    LONGLONG m_slotsOffset = 0;
};
