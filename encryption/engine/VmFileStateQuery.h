// The state query that many threads may run at once, beside the manager: a
// file's state, the user's access and its password title, read from the
// file's trailer and proved with an unwrap of the file key, as the local
// engine reads them. It reads only. It takes what it needs of the manager
// when it is made (its own handles to the user's keys, which stay valid when
// the manager lets go of its keys, and a copy of the password titles), so
// it shares nothing that changes with the manager, and each copy acquires
// its own provider context for the unwraps and remembers the last folder it
// resolved: give every thread a copy.
//
// A file with a live journal beside it is the manager's to read, since the
// manager finishes the interrupted translation before it answers; the query
// answers S_FALSE for it and reads nothing.
#pragma once

#include "encryption/base/VaultionType.h"
#include "encryption/base/VmAlgorithmTable.h"
#include "encryption/base/VmCryptHandle.h"
#include "encryption/base/VmKeyId.h"
#include "encryption/base/VmKeyKind.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CVmKey;

struct VmFileStateAnswer {
    HRESULT code = E_FAIL;
    VaultionType fileState = 0;
    VaultionType userAccess = 0;
    std::wstring title;
};

class CVmFileStateQuery {
public:
    struct PasswordTitle {
        CVmKeyId keyId;
        std::wstring title;
    };

    // The engine keys in the engine's order, and the password titles in the
    // order the manager searches them (key sets, then titles, in list order).
    CVmFileStateQuery(const std::vector<CVmKey*>& engineKeys, std::vector<PasswordTitle> titles);
    ~CVmFileStateQuery();
    CVmFileStateQuery(const CVmFileStateQuery&) = delete;
    CVmFileStateQuery& operator=(const CVmFileStateQuery&) = delete;

    // Another query on the same keys and titles, with a context of its own.
    std::unique_ptr<CVmFileStateQuery> Copy() const;

    // The answer of the manager's GetFileVaultionState (and, with `withTitle`,
    // GetPasswordTitle) for the file; S_FALSE when the manager must read it.
    VmFileStateAnswer Read(const std::string& path, bool withTitle);

private:
    struct Key {
        BYTE kind = 0;
        CVmKeyId keyId;
        VaultionType type = 0;
        CVmCryptKeyHandle handle;
    };
    struct Shared {
        CVmAlgorithmTable algorithms;
        std::vector<Key> keys;
        std::vector<PasswordTitle> titles;
    };

    // The last folder resolved, as given and as it really is.
    struct ResolvedFolder {
        std::string given;
        std::uint64_t device = 0;
        std::uint64_t node = 0;
        std::string real;
    };

    explicit CVmFileStateQuery(std::shared_ptr<const Shared> shared);
    VmFileStateAnswer ReadState(const std::string& path, bool withTitle);
    VaultionType UserAccess(const class CVmFileMetadata& record);
    std::string RealPathOf(const std::string& path);

    std::shared_ptr<const Shared> m_shared;
    CVmCryptProvHandle m_context;
    ResolvedFolder m_folder;
};
