// CPvMobileAutoVaultionEngine: the file engine of the portable client. On top
// of the file work it looks for a smart-card engine key at initialisation,
// turns the user's password into the mobile engine keys at login (one per
// supported RSA length, the same keys on every computer) and opens the key
// blocks of key sets, with its engine keys or with keys derived from a
// password for the occasion.
//
// Passwords arrive as their Windows-1252 bytes, the form the keys are derived
// from; they are never logged.
#pragma once

#include "encryption/engine/PvAutoVaultionEngine.h"
#include "encryption/keytransport/PvVpKeyTransportEntry.h"

#include <string_view>

class CPvVpmKeyBlock;

class CPvMobileAutoVaultionEngine : public CPvAutoVaultionEngine {
public:
    CPvMobileAutoVaultionEngine() = default;
    ~CPvMobileAutoVaultionEngine() override;

    // The file engine's Initialize, then a smart-card key of kind mobile,
    // which becomes the default engine key when there is one. A missing card
    // is no failure.
    HRESULT Initialize() override;

    // Replaces every engine key (a smart-card key too) by the three mobile
    // keys of the password, derived side by side; the key of
    // `defaultKeyLength` bits becomes the default engine key (none when no key
    // has that length). All three keys or none: on failure the engine is left
    // without engine keys and the first failing key's code is returned.
    virtual HRESULT Login(std::string_view password, DWORD defaultKeyLength);

    bool IsSmartCardAvailable() const { return m_smartCardAvailable; }

    // Opens the key block with the engine keys in list order; `keyLength`
    // gets the length of the key that opened it. VM_E_INVALID_ARG ("wrong
    // password") when no key opens any Dek, VM_E_NOT_FOUND without engine
    // keys, otherwise the code of the first failing step. `entries` holds the
    // block's entries on success and nothing otherwise.
    HRESULT DecryptKeyBlock(const CPvVpmKeyBlock& block, CPvVpKeyTransportEntries& entries, DWORD& keyLength);
    // The same with the password's mobile keys of 1024, 2048 and 4096 bits,
    // derived one after another until one opens the block; the engine's own
    // keys are not touched.
    HRESULT DecryptKeyBlock(std::string_view password, const CPvVpmKeyBlock& block, CPvVpKeyTransportEntries& entries,
                            DWORD& keyLength);

private:
    bool m_smartCardAvailable = false;
};
