#include "encryption/translation/VmDataPass.h"

#include "encryption/base/VmHResult.h"
#include "encryption/base/VmLog.h"
#include "encryption/trailer/VmFcc.h"
#include "encryption/trailer/VmTranslationFile.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "platform/AlignedBuffer.h"
#include "platform/WinError.h"

#include <algorithm>

CVmDataPass::CVmDataPass(CVmTranslationFile& file, CVmFcc& fcc, CVmTranslationJournal* journal, const Plan& plan,
                         const char* method)
    : m_file(file),
      m_fcc(fcc),
      m_journal(journal),
      m_plan(plan),
      m_method(method),
      m_written(plan.firstChunk),
      m_durable(plan.firstChunk)
{
    if (journal != nullptr) {
        m_groupChunks = journal->GetRecord().groupChunks;
        m_slotCount = journal->GetRecord().slotCount;
    } else {
        m_groupChunks = CVmTranslationJournal::kGroupChunks;
    }
}

DWORD CVmDataPass::GetChunkCount() const
{
    if (m_plan.chunkSize == 0 || m_plan.range <= 0) return 0;
    return static_cast<DWORD>((m_plan.range + m_plan.chunkSize - 1) / m_plan.chunkSize);
}

HRESULT CVmDataPass::Run()
{
    HRESULT hr = Redo();
    if (FAILED(hr)) return hr;

    // The chunks come ready: encrypted, or (decrypting) as read for the
    // journal. The pass goes through the page cache: direct transfers made
    // each write wait for the device before its flush could start, and
    // measured slower than buffered writes followed by the same flushes.
    CVmDataPassPipeline::Plan plan;
    plan.range = m_plan.range;
    plan.sectorSize = m_plan.sectorSize;
    plan.chunkSize = m_plan.chunkSize;
    plan.firstChunk = m_plan.firstChunk;
    plan.groupChunks = m_groupChunks;
    plan.encrypt = m_plan.encrypt;
    plan.checksum = m_journal != nullptr;
    CVmDataPassPipeline pipeline(m_file, m_fcc, plan);
    hr = pipeline.Start();
    if (FAILED(hr)) return hr;
    m_taken.reserve(m_groupChunks);

    const DWORD chunks = GetChunkCount();
    for (DWORD first = m_plan.firstChunk; first < chunks; first += m_groupChunks) {
        const DWORD count = std::min(m_groupChunks, chunks - first);
        // The group's slots held the chunks one turn before it: they must be
        // durable in the file before the slots are written again.
        if (m_journal != nullptr && first + count > m_durable + m_slotCount) {
            hr = FlushFile();
            if (FAILED(hr)) return hr;
        }
        hr = KeepGroup(pipeline, first, count);
        if (SUCCEEDED(hr)) hr = WriteGroup(pipeline);
        if (FAILED(hr)) return hr;
    }
    // The trailer written next tells recovery that the pass is done, so
    // every chunk is durable before it.
    return m_journal != nullptr && m_written > m_durable ? FlushFile() : S_OK;
}

HRESULT CVmDataPass::Redo()
{
    if (m_journal == nullptr || m_plan.redoFirst >= m_plan.firstChunk) return S_OK;
    const CVmTranslationJournal::Record& entry = m_journal->GetRecord();
    vmplat::AlignedBuffer buffer = vmplat::MakeAlignedBuffer(entry.GetSlotSize());
    if (!buffer) return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
    for (DWORD index = m_plan.redoFirst; index < m_plan.firstChunk; ++index) {
        const DWORD count = entry.GetChunkBytes(index);
        HRESULT hr = m_journal->ReadChunk(index, buffer.get());
        if (FAILED(hr)) {
            VmLogError(m_method, " - failed to read translation journal : 0x", VmHex(hr));
            return hr;
        }
        // The journal keeps cipher text: a decryption writes it plain.
        if (!m_plan.encrypt) hr = m_fcc.Translate(buffer.get(), count, false);
        if (FAILED(hr)) {
            VmLogError(m_method, " - failed to translate buffer : 0x", VmHex(hr));
            return hr;
        }
        hr = m_file.WriteAt(static_cast<LONGLONG>(index) * m_plan.chunkSize, buffer.get(), count);
        if (FAILED(hr)) {
            VmLogError(m_method, " - failed to write another buffer to file : 0x", VmHex(hr));
            return hr;
        }
        CVmTranslationJournal::ReachStep(VmJournalStep::ChunkWritten, index);
    }
    // Durable before the pass writes any slot again.
    m_written = m_plan.firstChunk;
    return FlushFile();
}

HRESULT CVmDataPass::KeepGroup(CVmDataPassPipeline& pipeline, DWORD first, DWORD count)
{
    const CVmTranslationJournal::Group group{first, count, m_durable};
    m_taken.clear();
    for (DWORD i = 0; i < count; ++i) {
        CVmDataPassPipeline::Chunk* chunk = pipeline.Next();
        if (chunk == nullptr) return E_UNEXPECTED;
        m_taken.push_back(chunk);
        HRESULT hr = chunk->result;
        if (FAILED(hr)) {
            if (chunk->failure == CVmDataPassPipeline::Failure::Read)
                VmLogError(m_method, " - failed to read another buffer from file : 0x", VmHex(hr));
            else VmLogError(m_method, " - failed to translate buffer : 0x", VmHex(hr));
            return hr;
        }
        if (m_journal != nullptr) {
            hr = m_journal->KeepChunk(chunk->index, chunk->data, chunk->count, chunk->checksum, group);
            if (FAILED(hr)) {
                VmLogError(m_method, " - failed to write translation journal : 0x", VmHex(hr));
                return hr;
            }
        }
        // Made plain on the worker while the journal is flushed.
        if (!m_plan.encrypt) pipeline.MakePlain(*chunk);
    }
    if (m_journal == nullptr) return S_OK;
    const HRESULT hr = m_journal->Flush();
    if (FAILED(hr)) {
        VmLogError(m_method, " - failed to write translation journal : 0x", VmHex(hr));
        return hr;
    }
    CVmTranslationJournal::ReachStep(VmJournalStep::SlotsFlushed, first);
    return S_OK;
}

HRESULT CVmDataPass::WriteGroup(CVmDataPassPipeline& pipeline)
{
    for (const CVmDataPassPipeline::Chunk* chunk : m_taken) {
        if (!m_plan.encrypt) {
            pipeline.WaitPlain(*chunk);
            if (FAILED(chunk->result)) {
                VmLogError(m_method, " - failed to translate buffer : 0x", VmHex(chunk->result));
                return chunk->result;
            }
        }
        const HRESULT hr = m_file.WriteAt(chunk->offset, chunk->data, chunk->count);
        if (FAILED(hr)) {
            VmLogError(m_method, " - failed to write another buffer to file : 0x", VmHex(hr));
            return hr;
        }
        // The device writes the chunk while the next ones are written, so
        // the flush before its slot is taken again finds little left to do.
        if (m_journal != nullptr) m_file.StartWriteback(chunk->offset, chunk->count);
        m_written = chunk->index + 1;
        CVmTranslationJournal::ReachStep(VmJournalStep::ChunkWritten, chunk->index);
        pipeline.Release();
    }
    m_taken.clear();
    return S_OK;
}

HRESULT CVmDataPass::FlushFile()
{
    const HRESULT hr = m_file.Flush();
    if (FAILED(hr)) {
        VmLogError(m_method, " - failed to write another buffer to file : 0x", VmHex(hr));
        return hr;
    }
    m_durable = m_written;
    CVmTranslationJournal::ReachStep(VmJournalStep::ChunksFlushed, m_durable);
    return S_OK;
}
