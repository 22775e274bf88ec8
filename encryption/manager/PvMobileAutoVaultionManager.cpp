/*
 * Passes every file, login and key call on to its own CPvMobileAutoVaultionEngine. The manager
 * itself adds an initialized flag, logging around the state query, and deep copies of the
 * repository key sets. Those copies are used in two places: GetPasswordTitle hands them to the
 * engine, and CreateStateQuery flattens their password titles into a separate query object that
 * also holds the engine's keys. Uninitialize does work only after a successful Initialize.
 */
#include "encryption/manager/PvMobileAutoVaultionManager.h"

#include "encryption/base/VmHResult.h"
#include "encryption/base/VmLog.h"
#include "encryption/base/VmLogScope.h"
#include "encryption/engine/VmFileStateQuery.h"
#include "encryption/repository/PvVpmRepositoryKeySet.h"
#include "platform/TextConv.h"

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

CPvMobileAutoVaultionManager::CPvMobileAutoVaultionManager() = default;

CPvMobileAutoVaultionManager::~CPvMobileAutoVaultionManager() = default;

HRESULT CPvMobileAutoVaultionManager::Initialize()
{
    const HRESULT hr = m_engine.Initialize();
    // The flag is set only on success, so Uninitialize after a failed Initialize leaves the engine
    // alone.
    if (SUCCEEDED(hr)) m_initialized = true;
    return hr;
}

void CPvMobileAutoVaultionManager::Uninitialize()
{
    if (!m_initialized) return;
    m_engine.Uninitialize();
    // Clearing the flag turns a second Uninitialize into a no-op.
    m_initialized = false;
}

HRESULT CPvMobileAutoVaultionManager::SetPassword(std::string_view password, DWORD defaultKeyLength)
{
    return m_engine.Login(password, defaultKeyLength);
}

HRESULT CPvMobileAutoVaultionManager::SetDefaultKeyLength(DWORD keyLength)
{
    return m_engine.SetDefaultKeyLength(keyLength);
}

HRESULT CPvMobileAutoVaultionManager::GetFileVaultionState(const std::wstring& path, VaultionType& fileState,
                                                           VaultionType& userAccess)
{
    // The engine's state query takes the path as UTF-8, while the other file calls here pass it on
    // in its wide form.
    const std::string narrow = vmplat::WideToUtf8(path);
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CVmAutoVaultionManager::GetFileVaultionState()", " - file='", narrow, "'");
    hr = m_engine.GetFileVaultionState(narrow, fileState, userAccess);
    // The result and both outputs are logged, whether or not the call succeeded.
    scope.Exit(" : 0x", VmHex(hr), " - file state=", VaultionTypeLogText(fileState),
               ", user access=", VaultionTypeLogText(userAccess));
    return hr;
}

HRESULT CPvMobileAutoVaultionManager::DecryptFile(const std::wstring& path) { return m_engine.DecryptFile(path); }

HRESULT CPvMobileAutoVaultionManager::EncryptFile(const std::wstring& path, VaultionType types)
{
    return m_engine.EncryptFile(path, types);
}

HRESULT CPvMobileAutoVaultionManager::SetKeys(const CPvVpKeyTransportEntries& entries)
{
    return m_engine.SetKeys(entries);
}

VaultionType CPvMobileAutoVaultionManager::GetAvailableVaultionTypes() { return m_engine.GetAvailableVaultionTypes(); }

void CPvMobileAutoVaultionManager::SetHideForced(bool forced) { m_engine.SetHideForced(forced); }

bool CPvMobileAutoVaultionManager::IsHideForced() const { return m_engine.IsHideForced(); }

HRESULT CPvMobileAutoVaultionManager::GetFileAttributesHideForced(const std::string& path, DWORD& attributes)
{
    return m_engine.GetFileAttributesHideForced(path, attributes);
}

HRESULT CPvMobileAutoVaultionManager::GetPasswordTitle(const std::wstring& path, std::wstring& title, BOOL* sameTitle)
{
    // Only read: the flag is the agent-backed manager's output.
    const DWORD flag = sameTitle != nullptr ? static_cast<DWORD>(*sameTitle) : 0;
    // m_keySets gives the engine the password titles of the copied key sets.
    return m_engine.GetPasswordTitle(path, m_keySets, title, flag);
}

bool CPvMobileAutoVaultionManager::IsSmartCardAvailable() const { return m_engine.IsSmartCardAvailable(); }

bool CPvMobileAutoVaultionManager::HasKeys() const { return m_engine.HasKeys(); }

HRESULT CPvMobileAutoVaultionManager::DecryptKeyBlock(const CPvVpmKeyBlock& block, CPvVpKeyTransportEntries& entries,
                                                      DWORD& keyLength)
{
    return m_engine.DecryptKeyBlock(block, entries, keyLength);
}

HRESULT CPvMobileAutoVaultionManager::DecryptKeyBlockWithPassword(std::string_view password,
                                                                  const CPvVpmKeyBlock& block,
                                                                  CPvVpKeyTransportEntries& entries, DWORD& keyLength)
{
    return m_engine.DecryptKeyBlock(password, block, entries, keyLength);
}

void CPvMobileAutoVaultionManager::SetRepositoryKeySets(const CGoPtrVector<CPvVpmRepositoryKeySet>& keySets)
{
    // The old copies are deleted before any new copy is made. A failure partway through therefore
    // leaves only the copies made so far and never a mix with the old sets.
    m_keySets.Clear(true);
    try {
        m_keySets.reserve(keySets.size());
        for (const CPvVpmRepositoryKeySet* keySet : keySets) {
            // Null slots in the source are skipped, so the copied list can be shorter than the
            // source.
            if (keySet == nullptr) continue;
            // The unique_ptr frees the new copy if Set throws bad_alloc before ownership passes to
            // the list.
            auto copy = std::make_unique<CPvVpmRepositoryKeySet>();
            copy->Set(keySet->GetName(), keySet->GetAllowedTypes(), keySet->GetKeyBlock(), keySet->GetPasswordTitles());
            m_keySets.Add(copy.release());
        }
    } catch (const std::bad_alloc&) {
        // The titles are only shown: fewer key sets means fewer titles found.
        VmLogError("CVmAutoVaultionManager::SetRepositoryKeySets() - out of memory, ", m_keySets.size(), " of ",
                   keySets.size(), " key sets kept");
    }
}

std::unique_ptr<CVmFileStateQuery> CPvMobileAutoVaultionManager::CreateStateQuery() const
{
    std::vector<CVmFileStateQuery::PasswordTitle> titles;
    // Titles are collected by key set and then in each set's item order, with duplicates kept.
    // Example: sets holding titles {A, B} and {B} give A, B, B.
    for (const CPvVpmRepositoryKeySet* keySet : m_keySets) {
        if (keySet == nullptr) continue;
        for (const CPvVpmPasswordTitle& title : keySet->GetPasswordTitles().GetItems())
            titles.push_back({title.GetKeyId(), title.GetTitle()});
    }
    // The query gets the engine's keys and its own moved title vector; it is not handed m_keySets.
    return std::make_unique<CVmFileStateQuery>(m_engine.GetEngineKeys(), std::move(titles));
}
