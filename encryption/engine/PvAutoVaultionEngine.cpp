#include "encryption/engine/PvAutoVaultionEngine.h"

#include "encryption/base/VmHResult.h"
#include "encryption/base/VmLog.h"
#include "encryption/base/VmLogScope.h"
#include "encryption/engine/VmTranslationWatch.h"
#include "encryption/repository/PvVpmRepositoryKeySet.h"
#include "encryption/trailer/VmFcc.h"
#include "encryption/trailer/VmFileAce.h"
#include "encryption/trailer/VmFileMetadata.h"
#include "encryption/trailer/VmFileTrailerImage.h"
#include "encryption/trailer/VmOwnWriteMark.h"
#include "encryption/trailer/VmTranslationFile.h"
#include "encryption/translation/VmDataPass.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "platform/FileAttributes.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

#include <algorithm>
#include <memory>

namespace {

constexpr const char* kTranslateFile = "CPvAutoVaultionEngine::TranslateFile()";
constexpr const char* kGetState = "CPvAutoVaultionEngine::GetFileVaultionState()";
constexpr const char* kGetPasswordTitle = "CPvAutoVaultionEngine::GetPasswordTitle()";

HRESULT LastWin32Error() { return HRESULT_FROM_WIN32(GetLastError()); }

}  // namespace

CPvAutoVaultionEngine::~CPvAutoVaultionEngine() = default;

HRESULT CPvAutoVaultionEngine::Initialize()
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CPvAutoVaultionEngine::Initialize()");
    hr = CPvVpBaseAutoVaultionKeyEngine::Initialize();
    return hr;
}

void CPvAutoVaultionEngine::Uninitialize()
{
    CVmLogScope scope("CPvAutoVaultionEngine::Uninitialize()");
    m_hideForced = false;
    CPvVpBaseAutoVaultionKeyEngine::Uninitialize();
}

HRESULT CPvAutoVaultionEngine::EncryptFile(const std::wstring& widePath, VaultionType types)
{
    const std::string path = vmplat::WideToUtf8(widePath);
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CPvAutoVaultionEngine::EncryptFile()", " - file='", path, "', vaultion type=", types);
    hr = Translate(path, types);
    return hr;
}

HRESULT CPvAutoVaultionEngine::DecryptFile(const std::wstring& widePath)
{
    const std::string path = vmplat::WideToUtf8(widePath);
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CPvAutoVaultionEngine::DecryptFile()", " - file='", path, "'");
    hr = Translate(path, VAULTION_TYPE_NONE);
    return hr;
}

HRESULT CPvAutoVaultionEngine::OpenClearingReadOnly(const std::string& path, CVmTranslationFile& file, bool write,
                                                    DWORD& restore, const char* method) const
{
    restore = 0;
    const auto access = write ? CVmTranslationFile::Access::ReadWrite : CVmTranslationFile::Access::Read;
    HRESULT hr = file.Open(path, access);
    if (hr != E_ACCESSDENIED) return hr;

    const DWORD attributes = vmplat::GetFileAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        hr = LastWin32Error();
        VmLogError(method, " - failed to read file attributes : 0x", VmHex(hr));
        return hr;
    }
    // A file that is not read-only is refused for another reason.
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0 || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return hr;
    if (!vmplat::SetFileAttributes(path, attributes & ~FILE_ATTRIBUTE_READONLY)) {
        hr = LastWin32Error();
        VmLogError(method, " - failed to remove read-only file attribute : 0x", VmHex(hr));
        return hr;
    }
    restore = attributes;
    return file.Open(path, access);
}

void CPvAutoVaultionEngine::RestoreReadOnly(const std::string& path, DWORD restore, const char* method) const
{
    if (restore == 0) return;
    if (!vmplat::SetFileAttributes(path, restore))
        VmLogError(method, " - failed to restore read-only file attribute : 0x", VmHex(LastWin32Error()));
}

HRESULT CPvAutoVaultionEngine::GetEngineKeyByMetadata(const CVmFileMetadata& record, CVmKey*& key,
                                                      CVmFileAce*& entry) const
{
    if (record.GetVaultionState() == VAULTION_TYPE_NONE) {
        // A plain file gets the default engine key; without a login there is
        // none, and nothing may be encrypted.
        CVmKey* defaultKey = GetDefaultEngineKey();
        if (defaultKey == nullptr) return VM_E_NOT_FOUND;
        key = defaultKey;
        entry = nullptr;
        return S_OK;
    }
    for (CVmKey* candidate : GetEngineKeys()) {
        CVmFileAce* found = nullptr;
        if (SUCCEEDED(record.FindAce(static_cast<BYTE>(candidate->GetKind()), candidate->GetKeyId(), found))) {
            key = candidate;
            entry = found;
            return S_OK;
        }
    }
    return VM_E_NOT_FOUND;
}

bool CPvAutoVaultionEngine::NeedsTranslation(CVmFileMetadata& record, VaultionType types) const
{
    if (types != record.GetVaultionState()) return true;
    std::vector<CVmKey*> keys;
    GetKeysForKinds(types, keys);
    if (CVmKey* defaultKey = GetDefaultEngineKey()) keys.push_back(defaultKey);
    std::sort(keys.begin(), keys.end(), CompareKeysByKindAndId);
    return !record.AcesMatchKeys(keys);
}

HRESULT CPvAutoVaultionEngine::OpenFileKey(CVmFcc& fcc, const CVmFileMetadata& record, CVmFileAce& entry)
{
    // Given an empty entry the container would make a new key, which opens
    // nothing of this file's data.
    if (entry.GetWrappedSize() == 0) return HRESULT_FROM_WIN32(NTE_BAD_DATA);
    return fcc.AcquireFileKey(record, entry);
}

void CPvAutoVaultionEngine::AddCompanyKeyEntries(CVmFileMetadata& record, VaultionType types, const CVmKey& engineKey,
                                                 const CVmFcc& holder, HCRYPTPROV provider) const
{
    std::vector<CVmKey*> keys;
    GetKeysForKinds(types & ~engineKey.GetVaultionType(), keys);
    for (const CVmKey* key : keys) {
        HCRYPTKEY cryptKey = nullptr;
        HRESULT hr = key->GetCryptKey(cryptKey);
        std::unique_ptr<CVmFileAce> entry;
        if (SUCCEEDED(hr)) {
            entry = record.CreateAce();
            if (!entry) hr = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        }
        if (SUCCEEDED(hr)) {
            entry->SetKind(static_cast<BYTE>(key->GetKind()));
            entry->SetKeyId(key->GetKeyId());
            CVmFcc wrapper(provider, cryptKey);
            hr = wrapper.WrapFileKey(record, *entry, holder);
        }
        if (FAILED(hr)) {
            // The file is written without this key's entry: say which.
            VmLogError(kTranslateFile, " - failed to add FACE for key type=", key->GetKind(), ", key ID='",
                       key->GetKeyId().GetLogName(), "' : 0x", VmHex(hr));
            continue;
        }
        record.AddAce(std::move(entry));
    }
}

HRESULT CPvAutoVaultionEngine::DataPass(CVmTranslationFile& file, CVmFcc& fcc, CVmTranslationJournal* journal,
                                        const ContentPass& pass) const
{
    CVmDataPass::Plan plan;
    plan.encrypt = pass.encrypt;
    plan.range = pass.range;
    plan.sectorSize = pass.sectorSize;
    plan.chunkSize = pass.chunkSize;
    plan.firstChunk = pass.firstChunk;
    plan.redoFirst = pass.redoFirst;
    return CVmDataPass(file, fcc, journal, plan, kTranslateFile).Run();
}

HRESULT CPvAutoVaultionEngine::TranslateContent(CVmTranslationFile& file, CVmFcc& fcc, CVmTranslationJournal* journal,
                                                const CVmFileTrailerImage& image, const ContentPass& pass) const
{
    const bool encrypt = pass.encrypt;
    HRESULT hr = S_OK;
    if (pass.dataPass) {
        VmLogMessage("   ", kTranslateFile, " - translate file (", encrypt ? "encrypt" : "decrypt", ")...");
        hr = DataPass(file, fcc, journal, pass);
        if (FAILED(hr)) {
            VmLogError(kTranslateFile, " - file translation failed (", encrypt ? "encryption" : "decryption", ")");
            return hr;
        }
        VmLogMessage("   ", kTranslateFile, " - file translated (", encrypt ? "encrypted" : "decrypted", ")");
    }

    // Another program that ignores our lock may have written the file (an
    // append leaves a file that reads as plain while it holds cipher text):
    // the operation stops with its journal, which the next access finds not
    // to fit the file and leaves alone with it.
    if (journal != nullptr) {
        hr = CheckUnchangedByOthers(file);
        if (FAILED(hr)) return hr;
    }

    // The journal holds the whole trailer, so these steps need no flush of
    // their own: one flush makes the finished file durable before the
    // journal goes.
    VmLogMessage("   ", kTranslateFile, " - write file metadata...");
    hr = image.WriteBody(file);
    if (SUCCEEDED(hr)) {
        CVmTranslationJournal::ReachStep(VmJournalStep::TrailerBodyWritten);
        hr = image.WriteHeader(file);
    }
    if (SUCCEEDED(hr)) {
        CVmTranslationJournal::ReachStep(VmJournalStep::HeaderWritten);
        hr = image.SetEnd(file);
    }
    if (SUCCEEDED(hr)) CVmTranslationJournal::ReachStep(VmJournalStep::EndSet);
    if (SUCCEEDED(hr) && journal != nullptr) {
        hr = file.Flush();
        if (SUCCEEDED(hr)) CVmTranslationJournal::ReachStep(VmJournalStep::FileFlushed);
    }
    if (FAILED(hr)) {
        VmLogError(kTranslateFile, " - failed to write file metadata : 0x", VmHex(hr));
        return hr;
    }
    // What the translation left, read from its own descriptor before the
    // journal's removal gives another program time to change the file: the
    // check after it finds any change made before it.
    struct statx left {};
    const bool watched = CVmTranslationWatch::IsWatched() && SUCCEEDED(file.GetState(left));
    if (journal != nullptr) {
        hr = CheckUnchangedByOthers(file);
        if (FAILED(hr)) return hr;
        hr = journal->Remove();
        if (FAILED(hr)) {
            VmLogError(kTranslateFile, " - failed to remove translation journal : 0x", VmHex(hr));
            return hr;
        }
    }
    VmLogMessage("   ", kTranslateFile, " - file metadata written");
    // Without a journal nothing above checked the file.
    if (watched && (journal != nullptr || SUCCEEDED(file.CheckUnchanged()))) CVmTranslationWatch::Tell(left);
    return S_OK;
}

HRESULT CPvAutoVaultionEngine::TranslateFile(const std::wstring& path, VaultionType types)
{
    return Translate(vmplat::WideToUtf8(path), types);
}

HRESULT CPvAutoVaultionEngine::Translate(const std::string& givenPath, VaultionType types)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, kTranslateFile, " - file='", givenPath, "', vaultion type=", types);
    const std::string path = VmRealPathOf(givenPath);
    DWORD restore = 0;
    {
        CVmTranslationFile file;
        hr = OpenClearingReadOnly(path, file, true, restore, kTranslateFile);
        if (FAILED(hr)) {
            VmLogError(kTranslateFile, " - failed to open file : 0x", VmHex(hr));
        } else if (hr = CompleteJournal(file, path, restore, kTranslateFile); SUCCEEDED(hr)) {
            // An interrupted translation was finished first (or there was
            // none): the file is whole again.
            CVmFileMetadata record;
            hr = record.ReadFromFile(file, path);
            // A trailer whose entries name no known kind is not plain: its
            // data would be lost under a second encryption.
            if (SUCCEEDED(hr) && record.HasTrailer() && record.GetVaultionState() == VAULTION_TYPE_NONE)
                hr = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
            if (FAILED(hr)) {
                VmLogError(kTranslateFile, " - failed to read metadata : 0x", VmHex(hr));
            } else if (!GetAlgorithmTable().IsSupported(record.GetAlgorithm())) {
                hr = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
                VmLogError(kTranslateFile, " - file is encrypted with unsupported algorithm=",
                           static_cast<unsigned>(record.GetAlgorithm()));
            } else {
                hr = TranslateOpenFile(file, path, record, types, restore);
            }
        }
    }
    RestoreReadOnly(path, restore, kTranslateFile);
    return hr;
}

HRESULT CPvAutoVaultionEngine::CheckUnchangedByOthers(const CVmTranslationFile& file)
{
    const HRESULT hr = file.CheckUnchanged();
    if (FAILED(hr)) VmLogError(kTranslateFile, " - file was changed by another program : 0x", VmHex(hr));
    return hr;
}

HRESULT CPvAutoVaultionEngine::CheckSingleName(const CVmTranslationFile& file)
{
    DWORD links = 0;
    const HRESULT hr = file.GetLinkCount(links);
    if (FAILED(hr) || links <= 1) return hr;
    VmLogError(kTranslateFile, " - file has ", links, " names (hard links), not translated");
    return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
}

HRESULT CPvAutoVaultionEngine::TranslateOpenFile(CVmTranslationFile& file, const std::string& path,
                                                 CVmFileMetadata& record, VaultionType types, DWORD& restore) const
{
    const VaultionType state = record.GetVaultionState();
    VmLogMessage("   ", kTranslateFile, " - file='", path, "' - vaultion state=0x", VmHex(state));

    CVmKey* key = nullptr;
    CVmFileAce* found = nullptr;
    HRESULT hr = GetEngineKeyByMetadata(record, key, found);
    if (FAILED(hr)) {
        VmLogError(kTranslateFile, " - failed to get engine key by metadata : 0x", VmHex(hr));
        return E_ACCESSDENIED;
    }
    HCRYPTPROV provider = nullptr;
    hr = GetCspContext(provider);
    if (FAILED(hr)) {
        VmLogError(kTranslateFile, " - VaultionPro engine CSP key container is not initialized");
        return hr;
    }
    HCRYPTKEY cryptKey = nullptr;
    hr = key->GetCryptKey(cryptKey);
    if (FAILED(hr)) {
        VmLogError(kTranslateFile, " - VaultionPro engine CSP key is not initialized");
        return hr;
    }
    if (!NeedsTranslation(record, types)) {
        VmLogMessage("   ", kTranslateFile, " - translation is not needed");
        return S_OK;
    }

    CVmFcc fcc(provider, cryptKey);
    const bool plain = (state & VAULTION_TYPE_NONE) != 0;
    if (plain) {
        record.SetAlgorithm(GetAlgorithmTable().GetDefaultType());
    } else {
        VmLogMessage("   ", kTranslateFile, " - file is encrypted, acquire FCC...");
        hr = OpenFileKey(fcc, record, *found);
        if (FAILED(hr)) {
            VmLogError(kTranslateFile, " - failed to acquire FCC : 0x", VmHex(hr));
            return E_ACCESSDENIED;
        }
        VmLogMessage("   ", kTranslateFile, " - FCC acquired");
    }

    const bool encrypt = (types & VAULTION_TYPE_NONE) == 0;
    // Re-keying an encrypted file rewrites only its trailer.
    const bool dataPass = !encrypt || (state & ~VAULTION_TYPE_NONE) == 0;
    LONGLONG range = 0;
    if (encrypt) {
        range = record.GetPlainSize();
        const CVmFileAce* holder = found;
        if (found == nullptr) {
            VmLogMessage("   ", kTranslateFile, " - create new FACE and acquire FCC...");
            std::unique_ptr<CVmFileAce> entry = record.CreateAce();
            if (!entry) {
                hr = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
            } else {
                entry->SetKind(static_cast<BYTE>(key->GetKind()));
                entry->SetKeyId(key->GetKeyId());
                hr = fcc.AcquireFileKey(record, *entry);
            }
            if (FAILED(hr)) {
                VmLogError(kTranslateFile, " - failed to acquire FCC for a new FACE : 0x", VmHex(hr));
                return hr;
            }
            holder = entry.get();
            record.AddAce(std::move(entry));
            VmLogMessage("   ", kTranslateFile, " - new FACE created, FCC acquired");
        }
        record.KeepOnlyAce(holder);
        AddCompanyKeyEntries(record, types, *key, fcc, provider);
    } else {
        range = record.GetDataSize();
        record.ClearAces();
    }

    // The trailer is built before the data changes, so that nothing short of
    // an I/O failure stops the operation half-way.
    CVmFileTrailerImage image;
    hr = record.PrepareTrailer(path, image);
    if (FAILED(hr)) {
        VmLogError(kTranslateFile, " - failed to write file metadata : 0x", VmHex(hr));
        return hr;
    }
    ContentPass pass;
    pass.encrypt = encrypt;
    pass.dataPass = dataPass;
    pass.range = range;
    pass.sectorSize = record.GetSectorSize();
    pass.chunkSize = CVmTranslationJournal::GetChunkSize();
    // Decrypting a plain file changes nothing that needs a journal.
    CVmTranslationJournal journal;
    const bool journalled = encrypt || record.HasTrailer();
    if (journalled) {
        hr = CheckSingleName(file);
        if (FAILED(hr)) return hr;
    }
    // Marked before its first change, the file carries the mark after every
    // change of ours, and so does the state told to the watch. Not before
    // the recovery of an earlier journal: that may find the file another
    // program's and leave it alone, or be all there is to do.
    if (CVmTranslationWatch::MarksOwnWrites()) file.MarkOwnWrites(VmOwnWriteMark());
    if (journalled) {
        hr = BeginJournal(file, path, record, image, pass, fcc, restore, journal, kTranslateFile);
        if (FAILED(hr)) return hr;
    }
    hr = TranslateContent(file, fcc, journalled ? &journal : nullptr, image, pass);
    if (SUCCEEDED(hr) && m_hideForced) {
        // The forced attributes take the place of the ones the file had.
        ApplyForcedFileAttributes(path, encrypt);
        restore = 0;
    }
    return hr;
}

HRESULT CPvAutoVaultionEngine::GetFileVaultionState(const std::wstring& path, VaultionType& fileState,
                                                    VaultionType& userAccess)
{
    return GetFileVaultionState(vmplat::WideToUtf8(path), fileState, userAccess);
}

HRESULT CPvAutoVaultionEngine::GetFileVaultionState(const std::string& givenPath, VaultionType& fileState,
                                                    VaultionType& userAccess)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, kGetState, " - file='", givenPath, "'");
    const std::string path = VmRealPathOf(givenPath);
    VaultionType access = 0;
    VaultionType journalState = 0;
    HRESULT journalRead = S_FALSE;
    if (VmHasJournal(path)) {
        hr = CompleteJournalAt(path, kGetState);
        // A half-translated file that cannot be finished is never reported
        // as plain: it has the state of its journal and no access, or, when
        // the journal cannot be read either, that failure. A file that is
        // gone is reported as such, whatever journal it left.
        if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION) && CVmTranslationFile::Exists(path)) {
            journalRead = JournalState(path, journalState);
            // Another opener is finishing it this moment.
            if (journalRead == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)) {
                hr = journalRead;
                journalRead = S_FALSE;
            }
        }
    }
    CVmFileMetadata record;
    CVmTranslationFile file;
    if (journalRead == S_OK) {
        fileState = journalState;
        userAccess = access;
        hr = S_OK;
    } else if (FAILED(journalRead)) {
        VmLogError(kGetState, " - failed to read translation journal : 0x", VmHex(journalRead));
        hr = journalRead;
    } else if (hr == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)) {
        // Another translation of the file is under way.
        hr = VM_E_STATE_OPEN;
    } else if (const HRESULT openResult = file.Open(path, CVmTranslationFile::Access::Read); FAILED(openResult)) {
        // The read-only attribute never stands in the way of reading here.
        VmLogError(kGetState, " - failed to open file : 0x", VmHex(openResult));
        hr = VM_E_STATE_OPEN;
    } else if (hr = record.ReadFromFile(file, path); FAILED(hr)) {
        VmLogError(kGetState, " - failed to read vaultion metadata : 0x", VmHex(hr));
    } else {
        const VaultionType state = record.GetVaultionState();
        access = (state & VAULTION_TYPE_NONE) != 0 ? VAULTION_TYPE_NONE : UserAccess(record);
        fileState = state;
        userAccess = access;
        hr = S_OK;
    }
    if (SUCCEEDED(hr)) scope.Exit(" - file='", path, "', vaultion state=", access, " : 0x0");
    return hr;
}

VaultionType CPvAutoVaultionEngine::UserAccess(const CVmFileMetadata& record) const
{
    CVmKey* key = nullptr;
    CVmFileAce* entry = nullptr;
    if (FAILED(GetEngineKeyByMetadata(record, key, entry))) return 0;
    HCRYPTPROV provider = nullptr;
    HRESULT hr = GetCspContext(provider);
    if (FAILED(hr)) {
        VmLogError(kGetState, " - failed to get CSP container : 0x", VmHex(hr));
        return 0;
    }
    HCRYPTKEY cryptKey = nullptr;
    hr = key->GetCryptKey(cryptKey);
    if (FAILED(hr)) {
        VmLogError(kGetState, " - failed to get CSP key : 0x", VmHex(hr));
        return 0;
    }
    // Access means the key really opens the file key.
    CVmFcc fcc(provider, cryptKey);
    hr = OpenFileKey(fcc, record, *entry);
    if (FAILED(hr)) {
        VmLogError(kGetState, " - failed to acquire FCC : 0x", VmHex(hr));
        return 0;
    }
    return key->GetVaultionType();
}

HRESULT CPvAutoVaultionEngine::GetPasswordTitle(const std::wstring& widePath,
                                                const CGoPtrVector<CPvVpmRepositoryKeySet>& keySets,
                                                std::wstring& title, DWORD /*flag*/)
{
    title.clear();
    const std::string path = VmRealPathOf(vmplat::WideToUtf8(widePath));
    // An interrupted translation is finished first, as on every access; one
    // the current keys cannot finish leaves the file unread.
    if (VmHasJournal(path)) {
        if (const HRESULT completed = CompleteJournalAt(path, kGetPasswordTitle); FAILED(completed)) return completed;
    }
    CVmFileMetadata record;
    DWORD restore = 0;
    HRESULT hr = S_OK;
    {
        CVmTranslationFile file;
        hr = OpenClearingReadOnly(path, file, false, restore, kGetPasswordTitle);
        if (FAILED(hr)) {
            VmLogError(kGetPasswordTitle, " - failed to open file : 0x", VmHex(hr));
        } else if (hr = record.ReadFromFile(file, path); FAILED(hr)) {
            VmLogError(kGetPasswordTitle, " - failed to read metadata : 0x", VmHex(hr));
        }
    }
    RestoreReadOnly(path, restore, kGetPasswordTitle);
    if (FAILED(hr)) return hr;
    // Key sets in list order, titles in list order: the first title naming a
    // mobile entry of the file wins.
    for (const CPvVpmRepositoryKeySet* keySet : keySets) {
        if (keySet == nullptr) continue;
        for (const CPvVpmPasswordTitle& candidate : keySet->GetPasswordTitles().GetItems()) {
            // An empty key id names no key (a title read without one); it
            // must not name every file.
            if (candidate.GetKeyId().GetSize() == 0) continue;
            for (const auto& entry : record.GetAces()) {
                if (entry->GetKind() == VM_KEY_KIND_MOBILE && entry->GetKeyId() == candidate.GetKeyId()) {
                    title = candidate.GetTitle();
                    return S_OK;
                }
            }
        }
    }
    return S_OK;
}

HRESULT CPvAutoVaultionEngine::ApplyForcedFileAttributes(const std::string& path, bool encrypted) const
{
    DWORD attributes = vmplat::GetFileAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const HRESULT hr = LastWin32Error();
        VmLogError("CPvAutoVaultionEngine::ApplyForcedFileAttributes() - failed to read file attributes : 0x",
                   VmHex(hr));
        return hr;
    }
    if (encrypted) attributes = (attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    else attributes &= ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    if (!vmplat::SetFileAttributes(path, attributes)) {
        const HRESULT hr = LastWin32Error();
        VmLogError(
            "CPvAutoVaultionEngine::ApplyForcedFileAttributes() - failed to remove read-only file attribute "
            ": 0x",
            VmHex(hr));
        return hr;
    }
    return S_OK;
}

HRESULT CPvAutoVaultionEngine::GetFileAttributesHideForced(const std::string& path, DWORD& attributes) const
{
    const DWORD found = vmplat::GetFileAttributes(path);
    if (found == INVALID_FILE_ATTRIBUTES) {
        const HRESULT hr = LastWin32Error();
        VmLogError("CPvAutoVaultionEngine::GetFileAttributesHideForced() - failed to read file attributes : 0x",
                   VmHex(hr));
        return hr;
    }
    attributes = found & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    return S_OK;
}
