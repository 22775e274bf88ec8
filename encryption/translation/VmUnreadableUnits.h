// The 512-byte units of a file that its device cannot read (EIO, a medium
// error: a sector a power cut left pending, until a write lets the device
// remap it). Such a unit holds nothing anyone can read, so recovery counts
// it as the operation's own, but only because it then writes the
// operation's bytes over it: the journal's slot holds the only readable copy
// of them, and the journal goes once recovery is done. A check that counts
// one therefore hands it over with those bytes, and recovery writes over
// every unit its pass does not write again before the journal goes, or
// keeps the journal.
#pragma once

#include "platform/WinTypes.h"

#include <map>
#include <vector>

class CVmTranslationFile;

// Reads `count` bytes at `offset`, a multiple of 512; `readable` says of each
// 512-byte unit whether the device gave it. Where the read over all of them
// fails on a sector the device cannot read (EIO), they are read again one by
// one, so that the rest are read around it; any other failure, of a unit
// too, is returned.
HRESULT VmReadUnits(const CVmTranslationFile& file, LONGLONG offset, BYTE* stored, DWORD count,
                    std::vector<bool>& readable);

// The units a check counted as the operation's own because the device could
// not read them, each with the bytes the operation writes there.
class CVmUnreadableUnits {
public:
    // The unit at `offset` (a multiple of 512) takes the `count` bytes at
    // `written` (fewer than 512 where the file ends inside it).
    void Add(LONGLONG offset, const BYTE* written, DWORD count);
    // Leaves out the units inside [from, to), which recovery writes whole
    // anyway (the chunks its pass writes again from their slots).
    void LeaveOut(LONGLONG from, LONGLONG to);
    bool IsEmpty() const { return m_units.empty(); }
    // Writes each run of adjacent units at once, so that a sector larger
    // than a unit, which the device takes only whole, is written whole. The
    // flush before the journal goes makes them durable; a failure of either
    // keeps the journal.
    HRESULT WriteOver(CVmTranslationFile& file) const;

private:
    std::map<LONGLONG, std::vector<BYTE>> m_units;
};
