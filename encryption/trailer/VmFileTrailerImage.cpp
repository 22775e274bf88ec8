/*
 * Turns a planned trailer, or a plain cut, into positional writes and an end-of-file change on a
 * CVmTranslationFile. The setters fill in the plan, and WriteAll then runs the body, header and
 * end steps in that order.
 */
#include "encryption/trailer/VmFileTrailerImage.h"

#include "encryption/trailer/VmTranslationFile.h"

#include <utility>

void CVmFileTrailerImage::SetCutOnly(LONGLONG plainSize)
{
    m_cutOnly = true;
    m_dataSize = plainSize;
    m_endOfFile = plainSize;
    m_sectorSize = 0;
    m_trailer.clear();
}

void CVmFileTrailerImage::SetTrailer(LONGLONG dataSize, DWORD sectorSize, std::vector<BYTE> trailer)
{
    m_cutOnly = false;
    m_dataSize = dataSize;
    m_sectorSize = sectorSize;
    m_trailer = std::move(trailer);
    m_endOfFile = dataSize + static_cast<LONGLONG>(m_trailer.size());
}

HRESULT CVmFileTrailerImage::WriteBody(CVmTranslationFile& file) const
{
    // With D = 10000, S = 512 and a 1536-byte trailer, the body's 1024 bytes go at 10000, the
    // header goes at 11024 and the end lands at 11536. A trailer of only one sector has no body,
    // hence the early return.
    if (m_cutOnly || m_trailer.size() <= m_sectorSize) return S_OK;
    return file.WriteAt(m_dataSize, m_trailer.data() + m_sectorSize,
                        static_cast<DWORD>(m_trailer.size() - m_sectorSize));
}

HRESULT CVmFileTrailerImage::WriteHeader(CVmTranslationFile& file) const
{
    if (m_cutOnly) return S_OK;
    return file.WriteAt(m_endOfFile - m_sectorSize, m_trailer.data(), m_sectorSize);
}

HRESULT CVmFileTrailerImage::SetEnd(CVmTranslationFile& file) const { return file.SetEnd(m_endOfFile); }

HRESULT CVmFileTrailerImage::WriteAll(CVmTranslationFile& file) const
{
    HRESULT hr = WriteBody(file);
    if (SUCCEEDED(hr)) hr = WriteHeader(file);
    if (SUCCEEDED(hr)) hr = SetEnd(file);
    return hr;
}
