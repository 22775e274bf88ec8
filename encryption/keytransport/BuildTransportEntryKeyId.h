// The identifier of a key that came as a key transport entry: for a mobile
// entry (Type 4) the identifier of its key blob's SHA-1 with the entry's
// length, as mobile keys are named; for any other entry the number form of
// its ID, or of its compatible ID when that is asked for.
#pragma once

#include "encryption/base/VmKeyId.h"
#include "encryption/keytransport/PvVpKeyTransportEntry.h"
#include "platform/crypt/WinCrypt.h"

// E_ACCESSDENIED for an entry that is not usable and VM_E_NOT_FOUND when the
// compatible ID is asked for but is 0, the identifier left untouched in both
// cases; a failing hash gives its error.
HRESULT BuildTransportEntryKeyId(HCRYPTPROV provider, const CPvVpKeyTransportEntry& entry, bool useCompatibleId,
                                 CVmKeyId& keyId);
