// CVmTranslationJournal: the small file beside a file under in-place
// translation that lets an interrupted encryption, re-keying or decryption be
// finished later. It is written and made durable before the first byte of
// the file changes and removed only when the file is complete and durable.
//
// It holds what finishing needs and nothing secret in the clear: the
// operation, the plain and data sizes, sector and chunk sizes, algorithm, the
// attributes to give back, the new trailer (encryption, re-keying: its access
// entries carry the file key wrapped) and the old trailer (re-keying,
// decryption), and slots used in turn (chunk n in slot n % slot count) that
// hold the encrypted form of the chunks being rewritten.
//
// The data pass goes in groups of a few chunks: their slots are written and
// flushed together before any of them is touched in the file, and a slot is
// written again only once the chunk it held is durable in the file, so the
// file is flushed once per turn of the slots, not once per chunk. Every slot
// says its group and the chunk below which the file was durable when it was
// written: the whole slot with the highest chunk index tells where the pass
// stood. The chunks from that mark up to its group (and the group itself
// when all its slots are whole) are written again from their slots, except
// those whose slots a later group took (it waited for them to be durable);
// the pass goes on after them, and the chunks after it are untouched. They
// are written again only where the file holds nothing but their own bytes,
// written or as found (VmKeptChunks.h).
//
// Layout (little-endian): a 64-byte header ("VMJOURN1", operation,
// algorithm, version, sector size, chunk size, attributes, plain size, data
// size, trailer sizes, slot count, chunks per group, how the file grows,
// CRC-32 of the header and trailers), the new and the old trailer in trailer
// order (header sector first), the record of the file as found ("VMJFOUND",
// the sums of the first and the last chunk, CRC-32 of the record), then from
// the next 4 KiB boundary the slots, each one 4 KiB slot header ("VMJSLOT2",
// chunk index, length, CRC-32 of the data, first chunk and size of its
// group, the chunk below which the file is durable, CRC-32 of the slot
// header) and the chunk's bytes. The record of the file as found came with
// version 3, after the trailers and outside the header's checksum, so that
// a program of version 2 reads such a journal as whole and refuses it for
// its version. Version 2 journals lack it and are finished as before;
// version 1 journals have two slots, groups of one chunk and slot headers
// ("VMJSLOT1") without the group fields, and are still finished. Journals of
// versions 1 and 2 written before the growth was recorded hold zero there
// (VmJournalGrowth::Unrecorded).
#pragma once

#include "encryption/trailer/VmTranslationFile.h"
#include "platform/WinTypes.h"

#include <optional>
#include <string>
#include <vector>

class CVmFileMetadata;

enum class VmJournalOperation : BYTE { Encrypt = 1, ReKey = 2, Decrypt = 3 };

// How the file takes the room it grows by, which tells recovery the sizes
// and bytes past the file's old end that the operation's own writes can
// leave there.
enum class VmJournalGrowth : BYTE {
    // Journals of earlier versions, which did not say.
    Unrecorded = 0,
    // The file system set the room aside, or the file does not grow: the
    // file grows only by the operation's own writes of data and trailer.
    ByWrites = 1,
    // The file first grows with zeros, durable before its data changes (FAT
    // and exFAT, or where no room can be set aside). A power cut before that
    // flush may leave one of the growth's sizes over whatever the device's
    // clusters held, since those file systems keep a size apart from the
    // data.
    ZerosFirst = 2,
};

// The points of a journalled translation, in their order, for the test hook.
enum class VmJournalStep {
    JournalWritten,      // durable, before the file changes
    SlotWritten,         // chunk `index` written into its slot
    SlotsFlushed,        // the group from chunk `index` durable in the journal
    ChunkWritten,        // chunk `index` written into the file
    ChunksFlushed,       // the file durable below chunk `index`
    TrailerBodyWritten,  // also the point before the header sector
    HeaderWritten,
    EndSet,
    FileFlushed,
    JournalRemoved,
};

// The journal's name for a file: ".<name>.vmjournal" in the same folder (a
// digest stands in for a name too long to carry the additions).
std::string VmJournalPathFor(const std::string& filePath);
// Whether a journal lies beside the file: a translation of it was
// interrupted and is to be finished before anything else is done with it.
bool VmHasJournal(const std::string& filePath);
// The path a file is worked on under: symbolic links resolved, so that every
// name of the file finds the same journal beside it. A path that cannot be
// resolved (no such file) is given back as it is, and its open reports why.
std::string VmRealPathOf(const std::string& path);
// True for a name (without folder) that this program gives its journals;
// lists of a folder leave such files out.
bool IsVmJournalName(const std::string& name);

// The sums of the first and the last chunk of a pass (Record::found).
struct VmJournalFoundChunks {
    DWORD first = 0;
    DWORD last = 0;
};

class CVmTranslationJournal {
public:
    // Data moves in chunks of this size; a journal keeps the size it was
    // written with.
    static constexpr DWORD kChunkSize = 0x400000;
    // The block before each slot's data that holds its header.
    static constexpr DWORD kSlotHeaderRoom = 4096;
    // Chunks kept and flushed together, and the slots they take in turn:
    // two groups' worth, so that one group's slots are written while the
    // group before it still waits in the file for its flush.
    static constexpr DWORD kGroupChunks = 4;
    static constexpr DWORD kSlotCount = 2 * kGroupChunks;

    struct Record {
        VmJournalOperation operation = VmJournalOperation::Encrypt;
        BYTE algorithm = 0;
        DWORD sectorSize = 0;
        DWORD chunkSize = kChunkSize;
        DWORD slotCount = kSlotCount;
        DWORD groupChunks = kGroupChunks;
        // Attributes to set again when the operation is finished (0: none).
        DWORD restoreAttributes = 0;
        VmJournalGrowth growth = VmJournalGrowth::ByWrites;
        LONGLONG plainSize = 0;
        // Where the trailer begins (D).
        LONGLONG dataSize = 0;
        std::vector<BYTE> newTrailer;
        std::vector<BYTE> oldTrailer;
        // The sums, as their slots hold them, of the first and the last
        // chunk an encryption's pass keeps, from the file as the operation
        // found it: while no chunk has reached the file they tell recovery
        // whether the file below its plain size is still as found. Zero
        // where there is no pass; absent in journals of earlier versions.
        using FoundChunks = VmJournalFoundChunks;
        std::optional<FoundChunks> found;

        bool HasDataPass() const { return operation != VmJournalOperation::ReKey; }
        bool Encrypts() const { return operation != VmJournalOperation::Decrypt; }
        // The bytes of the data pass: the plain size when encrypting, the data
        // area when decrypting, none when re-keying.
        LONGLONG GetRange() const;
        DWORD GetChunkCount() const;
        // The largest chunk the pass writes (the last is zero-filled up to
        // the sector size).
        DWORD GetSlotSize() const;
        // The bytes chunk `index` has in the file and in its slot.
        DWORD GetChunkBytes(DWORD index) const;
    };

    // The group a kept chunk belongs to: chunks [first, first + count) are
    // kept before any of them is written into the file; the file holds
    // every chunk below durableBelow on its device.
    struct Group {
        DWORD first = 0;
        DWORD count = 0;
        DWORD durableBelow = 0;
    };

    // Where an interrupted pass goes on: the chunks [redoFirst, next) are
    // written into the file again from their slots, the pass resumes at
    // `next`.
    struct Resume {
        DWORD redoFirst = 0;
        DWORD next = 0;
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

    // Where the pass stood, from the slots that are whole; the slots it
    // names for writing again were found whole.
    HRESULT FindResume(Resume& resume) const;
    // The bytes of chunk `index` from its slot (GetChunkBytes of them),
    // checked against the slot's sums: ERROR_CRC when they do not match.
    HRESULT ReadChunk(DWORD index, BYTE* data) const;
    // Writes a chunk's bytes, whose CRC-32 is `checksum`, into the slot of
    // its index; Flush makes them durable. The kSlotHeaderRoom bytes before
    // `data` are the caller's: the slot's header block is built there, so
    // that header and data reach the journal in one write. The slot's chunk
    // before must be durable in the file (below group.durableBelow).
    HRESULT KeepChunk(DWORD index, BYTE* data, DWORD count, DWORD checksum, const Group& group);
    HRESULT Flush();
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
    struct SlotHeader;

    LONGLONG SlotOffset(DWORD slot) const;
    // The slot's header when it is whole and holds a chunk of this journal
    // (its data not yet checked).
    HRESULT ReadSlotHeader(DWORD slot, SlotHeader& header, bool& whole) const;

    Record m_record;
    WORD m_version = 0;
    CVmTranslationFile m_file;
    LONGLONG m_slotsOffset = 0;
};
