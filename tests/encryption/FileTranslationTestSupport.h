// What the tests of encrypted files share: the sector size forced for a
// scope, file bytes, a child process killed part-way through its work, and
// engine keys made from the per-program cache of password-derived key pairs
// (the same keys a login derives, without deriving them again in every test).
#pragma once

#include "encryption/engine/PvVpBaseAutoVaultionKeyEngine.h"
#include "encryption/keytransport/PvVpKeyTransportEntry.h"
#include "platform/WinTypes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace enctest {

using Bytes = std::vector<BYTE>;

// Every path reports this sector size while the object lives.
class SectorSizeScope {
public:
    explicit SectorSizeScope(DWORD bytes);
    ~SectorSizeScope();
    SectorSizeScope(const SectorSizeScope&) = delete;
    SectorSizeScope& operator=(const SectorSizeScope&) = delete;
};

Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);
// Bytes that differ from unit to unit and from seed to seed.
Bytes PatternBytes(std::size_t size, unsigned seed);

// Runs the function in a child process and waits for it; a success when
// SIGKILL ended the child (the function's own hook raises it), a failure
// saying how the child ended otherwise.
testing::AssertionResult RunUntilKilled(const std::function<void()>& inChild);

// The identifier login gives the mobile key of that size (an index into
// kLoginSizes) of the password.
CVmKeyId MobileKeyId(const std::string& cp1252Password, std::size_t sizeIndex);

// Adds the password's mobile keys of the sizes (indexes into kLoginSizes) to
// the engine's keys, as login makes them, and makes the first one the
// default engine key.
void AddCachedMobileKeys(CPvVpBaseAutoVaultionKeyEngine& engine, const std::string& cp1252Password,
                         const std::vector<std::size_t>& sizeIndexes);

// A usable key transport entry carrying the password's key pair.
std::unique_ptr<CPvVpKeyTransportEntry> CompanyEntry(const std::string& cp1252Password, std::size_t sizeIndex,
                                                     DWORD type, DWORD id);
// The same with any blob.
std::unique_ptr<CPvVpKeyTransportEntry> CompanyEntry(const Bytes& blob, DWORD type, DWORD id);

}  // namespace enctest
