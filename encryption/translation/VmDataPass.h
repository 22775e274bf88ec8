// The data pass of an in-place translation: every chunk of the range read,
// translated and written back in place, with or without a journal.
//
// With a journal the chunks go in groups. A group's chunks are kept in their
// slots and the journal is flushed once, then they are written into the
// file; the file is flushed only when a group is about to take slots whose
// chunks are not yet durable in it (once per turn of the slots). So the
// file never holds a chunk half-written whose bytes are not whole in the
// journal, and each flush waits for the device once for several chunks.
// The pass ends with the file flushed: the trailer that follows it tells
// recovery the data is done.
// A resumed pass first writes again, from their slots, the chunks the
// journal names, and makes them durable before any slot changes.
#pragma once

#include "encryption/translation/VmDataPassPipeline.h"
#include "platform/WinTypes.h"

#include <vector>

class CVmFcc;
class CVmTranslationFile;
class CVmTranslationJournal;

class CVmDataPass {
public:
    struct Plan {
        bool encrypt = true;
        // The pass covers [0, range) in chunks of chunkSize bytes, each
        // filled with zeros up to a whole number of sectors.
        LONGLONG range = 0;
        DWORD sectorSize = 0;
        DWORD chunkSize = 0;
        // Chunks before firstChunk are done; those from redoFirst on are
        // written again from the journal's slots first.
        DWORD firstChunk = 0;
        DWORD redoFirst = 0;
    };

    // `journal` null: no journal and no flushes. `method` names the caller
    // in the log.
    CVmDataPass(CVmTranslationFile& file, CVmFcc& fcc, CVmTranslationJournal* journal, const Plan& plan,
                const char* method);

    HRESULT Run();

private:
    HRESULT Redo();
    // Takes the group's chunks from the read-ahead, keeps each in its slot
    // and flushes the journal; decrypting, each chunk is handed to the
    // worker to be made plain once it is kept.
    HRESULT KeepGroup(CVmDataPassPipeline& pipeline, DWORD first, DWORD count);
    // Writes the taken chunks into the file and hands them back.
    HRESULT WriteGroup(CVmDataPassPipeline& pipeline);
    HRESULT FlushFile();
    DWORD GetChunkCount() const;

    CVmTranslationFile& m_file;
    CVmFcc& m_fcc;
    CVmTranslationJournal* m_journal;
    Plan m_plan;
    const char* m_method;
    DWORD m_groupChunks = 1;
    DWORD m_slotCount = 0;
    // Chunks below it are written into the file; below m_durable, durable.
    DWORD m_written = 0;
    DWORD m_durable = 0;
    std::vector<CVmDataPassPipeline::Chunk*> m_taken;
};
