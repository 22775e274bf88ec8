#include "encryption/engine/VmFileStateQuery.h"

#include "encryption/base/VmHResult.h"
#include "encryption/base/VmLog.h"
#include "encryption/keys/VmKey.h"
#include "encryption/trailer/VmFcc.h"
#include "encryption/trailer/VmFileAce.h"
#include "encryption/trailer/VmFileMetadata.h"
#include "encryption/trailer/VmTranslationFile.h"
#include "encryption/translation/VmTranslationJournal.h"

#include <sys/stat.h>

#include <utility>

std::string CVmFileStateQuery::RealPathOf(const std::string& path)
{
    // Every name of a file finds the same journal beside its real path, as
    // the engine looks for it. Resolving a path asks the file system once per
    // component; the files of one folder share its resolution, which is kept
    // while the folder is the same one (same device and node).
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) return VmRealPathOf(path);
    const std::string name = path.substr(slash + 1);
    struct stat file {};
    if (name == "." || name == ".." || ::lstat(path.c_str(), &file) != 0 || S_ISLNK(file.st_mode))
        return VmRealPathOf(path);
    const std::string folder = path.substr(0, slash);
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0) return VmRealPathOf(path);
    if (folder != m_folder.given || folderInfo.st_dev != m_folder.device || folderInfo.st_ino != m_folder.node) {
        m_folder.given = folder;
        m_folder.device = folderInfo.st_dev;
        m_folder.node = folderInfo.st_ino;
        m_folder.real = VmRealPathOf(folder);
    }
    return m_folder.real == "/" ? "/" + name : m_folder.real + "/" + name;
}

CVmFileStateQuery::CVmFileStateQuery(const std::vector<CVmKey*>& engineKeys, std::vector<PasswordTitle> titles)
{
    auto shared = std::make_shared<Shared>();
    shared->algorithms.Initialize();
    for (const CVmKey* key : engineKeys) {
        HCRYPTKEY handle = nullptr;
        if (key == nullptr || FAILED(key->GetCryptKey(handle))) continue;
        Key own;
        own.kind = static_cast<BYTE>(key->GetKind());
        own.keyId = key->GetKeyId();
        own.type = key->GetVaultionType();
        // A key the query cannot hold is left out: files for it show no
        // access, as they would once the manager had let go of it.
        if (!CryptDuplicateKey(handle, nullptr, 0, own.handle.Out())) continue;
        shared->keys.push_back(std::move(own));
    }
    shared->titles = std::move(titles);
    m_shared = std::move(shared);
}

CVmFileStateQuery::CVmFileStateQuery(std::shared_ptr<const Shared> shared) : m_shared(std::move(shared)) {}

CVmFileStateQuery::~CVmFileStateQuery() = default;

std::unique_ptr<CVmFileStateQuery> CVmFileStateQuery::Copy() const
{
    return std::unique_ptr<CVmFileStateQuery>(new CVmFileStateQuery(m_shared));
}

VmFileStateAnswer CVmFileStateQuery::Read(const std::string& givenPath, bool withTitle)
{
    const VmFileStateAnswer answer = ReadState(givenPath, withTitle);
    // One line per read: reads of several threads interleave in the log.
    VmLogMessage("== CVmFileStateQuery::Read() : 0x", VmHex(answer.code), " - file='", givenPath,
                 "', file state=", VaultionTypeLogText(answer.fileState),
                 ", user access=", VaultionTypeLogText(answer.userAccess), " ==");
    return answer;
}

VmFileStateAnswer CVmFileStateQuery::ReadState(const std::string& givenPath, bool withTitle)
{
    VmFileStateAnswer answer;
    const std::string path = RealPathOf(givenPath);
    if (VmHasJournal(path)) {
        answer.code = S_FALSE;
        return answer;
    }
    CVmFileMetadata record;
    CVmTranslationFile file;
    if (FAILED(file.Open(path, CVmTranslationFile::Access::Read))) {
        answer.code = VM_E_STATE_OPEN;
        return answer;
    }
    answer.code = record.ReadFromFile(file, path);
    if (FAILED(answer.code)) return answer;
    answer.fileState = record.GetVaultionState();
    answer.userAccess = (answer.fileState & VAULTION_TYPE_NONE) != 0 ? VAULTION_TYPE_NONE : UserAccess(record);
    if (!withTitle) return answer;
    // The first title naming a mobile entry of the file wins; an empty key
    // id names no key.
    for (const PasswordTitle& candidate : m_shared->titles) {
        if (candidate.keyId.GetSize() == 0) continue;
        for (const auto& entry : record.GetAces()) {
            if (entry->GetKind() == VM_KEY_KIND_MOBILE && entry->GetKeyId() == candidate.keyId) {
                answer.title = candidate.title;
                return answer;
            }
        }
    }
    return answer;
}

VaultionType CVmFileStateQuery::UserAccess(const CVmFileMetadata& record)
{
    const Key* key = nullptr;
    CVmFileAce* entry = nullptr;
    for (const Key& candidate : m_shared->keys) {
        if (SUCCEEDED(record.FindAce(candidate.kind, candidate.keyId, entry))) {
            key = &candidate;
            break;
        }
    }
    if (key == nullptr) return 0;
    // An empty entry would make a new key, which opens nothing of the file.
    if (entry->GetWrappedSize() == 0) return 0;
    if (!m_context && FAILED(m_shared->algorithms.CreateTemporaryCspContainer(m_context))) return 0;
    // Access means the key really opens the file key.
    CVmFcc fcc(m_context.Get(), key->handle.Get());
    return SUCCEEDED(fcc.AcquireFileKey(record, *entry)) ? key->type : 0;
}
