// Key blocks for the engine and manager tests: a list of key transport
// entries encrypted with a 3DES key, and that key wrapped once per RSA key
// that may open the block.
#pragma once

#include "encryption/keys/VmKey.h"
#include "encryption/keytransport/PvVpKeyTransportEntry.h"
#include "encryption/repository/PvVpmKeyBlock.h"

#include <vector>

namespace enctest {

// Entries 11 (type 1) and 12 (type 5), the list every test block carries.
void FillBlockEntries(CPvVpKeyTransportEntries& entries);

// A block whose Keys hold FillBlockEntries' list, zero-filled to whole
// 512-byte units, with one Dek per key in `wrappers` order.
void BuildKeyBlock(const std::vector<const CVmKey*>& wrappers, CPvVpmKeyBlock& block);

// The same Deks with Keys that are not the encrypted list: 512 bytes that
// decrypt to no entry list.
void BuildKeyBlockWithDamagedKeys(const std::vector<const CVmKey*>& wrappers, CPvVpmKeyBlock& block);

}  // namespace enctest
