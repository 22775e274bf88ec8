// Opening a key block with one RSA engine key, the step the mobile engine
// repeats for each key it tries: the first Dek this key unwraps into a 3DES
// key decides; the block's Keys, decrypted with it unit by unit, are the
// binary list of key transport entries.
#pragma once

#include "encryption/keytransport/PvVpKeyTransportEntry.h"
#include "encryption/repository/PvVpmKeyBlock.h"
#include "platform/crypt/WinCrypt.h"

// `entries` is emptied first and receives the entries on success.
// VM_E_INVALID_ARG: no Dek of the block unwraps with this key (a wrong
// password, or a block not made for this user). A Keys blob that is not a
// whole number of 512-byte units is refused with
// HRESULT_FROM_WIN32(ERROR_INVALID_DATA) before any Dek is tried. After a Dek
// unwrapped, the failure of decrypting the Keys or of reading the list is the
// result and no further Dek is tried.
HRESULT DecryptKeyBlockWithKey(HCRYPTPROV provider, HCRYPTKEY engineKey, const CPvVpmKeyBlock& block,
                               CPvVpKeyTransportEntries& entries);
