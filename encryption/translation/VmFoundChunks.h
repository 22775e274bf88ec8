// The sums of the first and the last chunk an encryption's pass keeps, taken
// from the file as it stands: once before the journal is written, as the
// record of the file as found, and again by recovery while no chunk has
// reached the file, to tell whether the file below its plain size is still
// as the operation found it. They are sums of the cipher text the slots would hold, so the
// journal keeps nothing that would confirm a guess at the plain bytes.
#pragma once

#include "encryption/translation/VmTranslationJournal.h"

class CVmFcc;
class CVmTranslationFile;

// `entry`: an encryption's record, its sizes set. A file shorter than the
// plain size gives the read's failure.
HRESULT VmSumFoundChunks(const CVmTranslationFile& file, CVmFcc& fcc, const CVmTranslationJournal::Record& entry,
                         CVmTranslationJournal::Record::FoundChunks& sums);
