// Whether the chunks an interrupted pass writes again from the journal's
// slots still hold, in the file, only what the operation's own writes leave
// there. The slots keep each chunk's cipher text (an encryption's to write, a
// decryption's as found), and its plain form is the other. A device lands a
// write in 512-byte units, each on its own and in any order, whatever sector
// size the volume shows (a loop device or a bridge that shows 4 KiB sectors
// over 512-byte ones splits them), so a chunk whose write may have been cut
// anywhere holds, below the plain size, in each unit the bytes written up to
// where its write stopped and the bytes found after that; past the plain
// size, in the padding the last chunk fills, each byte one or the other. An
// edit another program made there once the slots were durable (on another
// computer, say) is neither, and writing the slots again would undo it.
// A unit the device cannot read (a sector a power cut left pending) holds
// nothing anyone left to be read, and the slot's write lets the device
// remap it: it counts as the operation's own (VmUnreadableUnits.h), while
// every unit read around it is still checked.
#pragma once

#include "encryption/translation/VmTranslationJournal.h"

class CVmFcc;
class CVmTranslationFile;
class CVmUnreadableUnits;

// `own`: the chunks [resume.redoFirst, resume.next) are the operation's own;
// bytes past the file's end are not looked at. `fcc` holds the file key.
// The units counted as own because they could not be read go into
// `unreadable`, with the bytes the chunks' writes put there.
HRESULT VmHoldsOwnChunks(const CVmTranslationFile& file, CVmFcc& fcc, const CVmTranslationJournal& journal,
                         const CVmTranslationJournal::Resume& resume, bool& own, CVmUnreadableUnits& unreadable);
