// What the key object and key engine tests share: wrapping a secret with a
// key as the file-key container does, and entries carrying key blobs.
#pragma once

#include "encryption/keys/VmKey.h"
#include "encryption/keytransport/PvVpKeyTransportEntry.h"

#include <optional>
#include <vector>

namespace enctest {

using Bytes = std::vector<BYTE>;

// [length byte][secret] encrypted with the key into a 2048-byte buffer.
Bytes WrapWith(const CVmKey& key, const Bytes& secret);
// The secret back, or nothing when the key does not decrypt the bytes.
std::optional<Bytes> UnwrapWith(const CVmKey& key, const Bytes& wrapped);

// The modulus of the key's public half, least significant byte first.
Bytes PublicModulus(const CVmKey& key);

// A usable entry of that Type carrying the key blob.
CPvVpKeyTransportEntry* NewKeyEntry(DWORD id, DWORD type, const Bytes& blob);

}  // namespace enctest
