/*
 * Builds the per-system table of file-encryption algorithms and opens CryptoAPI contexts on the
 * default entry's provider. Initialize must run before any lookup; until then the map is empty,
 * and the provider queries give 0 and null. A process-wide atomic test flag chooses between the
 * AES layout and the triple-DES-only layout.
 */
#include "encryption/base/VmAlgorithmTable.h"

#include "ZiVir/rtl/system/GoSystemInfo.h"
#include "encryption/base/VmHResult.h"
#include "platform/WinError.h"

#include <atomic>

namespace {

// Shared by every table in the process; being atomic, it can be set on one thread and read in
// Initialize on another without a data race.
std::atomic<bool> g_forceTripleDes{false};

// A verify context opens no key container, and silent mode forbids the provider from showing any
// UI.
constexpr DWORD kTemporaryContextFlags = CRYPT_VERIFYCONTEXT | CRYPT_SILENT;

}  // namespace

const wchar_t* GetAesProviderName() { return IsWindowsXP() ? MS_ENH_RSA_AES_PROV_XP_W : MS_ENH_RSA_AES_PROV_W; }

void CVmAlgorithmTable::SetForceTripleDesForTest(bool force) { g_forceTripleDes = force; }

HRESULT CVmAlgorithmTable::Initialize()
{
    // Cleared so that a repeated Initialize, for example after the test flag changes, drops an
    // earlier AES entry.
    m_entries.clear();
    // AES is only offered on Windows XP SP2 or later.
    if (IsWindowsXPSP2OrGreater() && !g_forceTripleDes) {
        m_defaultType = kAes256;
        m_entries[kAes256] = Entry{CALG_AES_256, 256, PROV_RSA_AES, GetAesProviderName()};
    } else {
        m_defaultType = kTripleDes;
    }
    // Added in both branches, so after Initialize entry 3 is always found.
    m_entries[kTripleDes] = Entry{CALG_3DES, 168, PROV_RSA_FULL, MS_ENHANCED_PROV_W};
    return S_OK;
}

const CVmAlgorithmTable::Entry* CVmAlgorithmTable::Find(BYTE algorithm) const
{
    const auto it = m_entries.find(algorithm);
    return it == m_entries.end() ? nullptr : &it->second;
}

bool CVmAlgorithmTable::IsSupported(BYTE algorithm) const { return Find(algorithm) != nullptr; }

DWORD CVmAlgorithmTable::GetProviderType() const
{
    const Entry* entry = Find(m_defaultType);
    return entry ? entry->providerType : 0;
}

const wchar_t* CVmAlgorithmTable::GetProviderName() const
{
    const Entry* entry = Find(m_defaultType);
    return entry ? entry->providerName : nullptr;
}

ALG_ID CVmAlgorithmTable::GetAlgId(BYTE algorithm) const
{
    const Entry* entry = Find(algorithm);
    return entry ? entry->algId : 0;
}

DWORD CVmAlgorithmTable::GetKeyBits(BYTE algorithm) const
{
    const Entry* entry = Find(algorithm);
    return entry ? entry->keyBits : 0;
}

HRESULT CVmAlgorithmTable::CreateTemporaryCspContainer(CVmCryptProvHandle& context) const
{
    // Out() releases any context the handle already held before the call writes the new one.
    if (!CryptAcquireContextW(context.Out(), nullptr, GetProviderName(), GetProviderType(), kTemporaryContextFlags)) {
        return VmLastCryptError();
    }
    return S_OK;
}

HRESULT CVmAlgorithmTable::AcquireScardContext(CVmCryptProvHandle& context) const
{
    if (!CryptAcquireContextW(context.Out(), nullptr, kScardProviderName, PROV_RSA_FULL, 0)) return VmLastCryptError();
    return S_OK;
}
