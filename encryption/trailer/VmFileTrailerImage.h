// What writing a trailer does to the file, built before anything is written:
// either the trailer's bytes with their places (the body from the end of the
// data area, the header sector as the file's last sector, then the end of the
// file after it), or, for a file that keeps no entry, only the cut at its
// plain size. Each step is its own call so that the steps of a translation
// can be taken one by one.
#pragma once

#include "platform/WinTypes.h"

#include <vector>

class CVmTranslationFile;

class CVmFileTrailerImage {
public:
    // A cut at `plainSize` and nothing else.
    void SetCutOnly(LONGLONG plainSize);
    // A trailer of T = trailer.size() bytes (header first, a multiple of the
    // sector size S) behind a data area of `dataSize` bytes.
    void SetTrailer(LONGLONG dataSize, DWORD sectorSize, std::vector<BYTE> trailer);

    bool IsCutOnly() const { return m_cutOnly; }
    LONGLONG GetDataSize() const { return m_dataSize; }
    // The file's size once every step is done.
    LONGLONG GetEndOfFile() const { return m_endOfFile; }
    const std::vector<BYTE>& GetTrailer() const { return m_trailer; }

    // Bytes S..T-1 of the trailer at offset D. Nothing for a cut.
    HRESULT WriteBody(CVmTranslationFile& file) const;
    // Bytes 0..S-1 at offset D + T - S. Nothing for a cut.
    HRESULT WriteHeader(CVmTranslationFile& file) const;
    // The end of the file at D + T, or at the plain size for a cut.
    HRESULT SetEnd(CVmTranslationFile& file) const;
    // The three steps in order; the first failure ends them.
    HRESULT WriteAll(CVmTranslationFile& file) const;

private:
    bool m_cutOnly = true;
    LONGLONG m_dataSize = 0;
    LONGLONG m_endOfFile = 0;
    DWORD m_sectorSize = 0;
    std::vector<BYTE> m_trailer;
};
