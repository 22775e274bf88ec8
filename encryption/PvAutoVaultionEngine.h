// CPvAutoVaultionEngine: the local engine that does the file work. It
// encrypts a file in place for a set of key kinds, re-keys an encrypted file
// for another set (only the trailer is rewritten), decrypts a file in place,
// and reports a file's encryption state and the current user's access to it.
// One file per call, synchronously on the caller's thread; no file stays open
// between calls.
//
// A file encrypted by this engine opens with the engine key that encrypted or
// opened it (the default engine key for a plain file) and with every company
// key GetKeysForKinds gives for the asked set without that key's own kind.
#pragma once

#include "encryption/PvVpBaseAutoVaultionKeyEngine.h"
#include "encryption/VaultionType.h"
#include "ZiVir/rtl/GoPtrVector.h"

#include <string>

class CPvVpmRepositoryKeySet;
class CVmFcc;
class CVmFileAce;
class CVmFileMetadata;
class CVmFileTrailerImage;
class CVmTranslationFile;

class CPvAutoVaultionEngine : public CPvVpBaseAutoVaultionKeyEngine {
public:
    // Data moves through one buffer of this size per data pass.
    static constexpr DWORD kChunkSize = 0x400000;

    CPvAutoVaultionEngine() = default;
    ~CPvAutoVaultionEngine() override;

    HRESULT Initialize() override;
    void Uninitialize() override;

    // The file's state (the kinds of its entries, 0x01 when plain) and the
    // user's access: 0x01 for a plain file, the bit of the engine key whose
    // entry really unwraps the file key, else 0. VM_E_STATE_OPEN when the file
    // cannot be opened; the trailer reader's code when it cannot be read. The
    // outputs are written only on success.
    virtual HRESULT GetFileVaultionState(const std::wstring& path, VaultionType& fileState, VaultionType& userAccess);
    virtual HRESULT DecryptFile(const std::wstring& path);
    virtual HRESULT EncryptFile(const std::wstring& path, VaultionType types);
    // The title of the password whose key opens the file. Titles come with
    // the key sets, which this engine does not look into yet: the title is
    // always empty (0 after the file's trailer was read).
    virtual HRESULT GetPasswordTitle(const std::wstring& path, const CGoPtrVector<CPvVpmRepositoryKeySet>& keySets,
                                     std::wstring& title, DWORD flag);

    // Encrypts (0x01 not in `types`), re-keys or decrypts (0x01 in `types`).
    // E_ACCESSDENIED when no engine key opens the file.
    HRESULT TranslateFile(const std::wstring& path, VaultionType types);

    // For a plain record the default engine key and no entry (VM_E_NOT_FOUND
    // without a default key); otherwise the first engine key, in list order,
    // that the record has an entry for, and that entry; VM_E_NOT_FOUND when
    // none.
    HRESULT GetEngineKeyByMetadata(const CVmFileMetadata& record, CVmKey*& key, CVmFileAce*& entry) const;
    // False when the file is already encrypted for exactly these kinds and
    // its entries belong exactly to the keys the set asks for.
    bool NeedsTranslation(CVmFileMetadata& record, VaultionType types) const;

    // Forced attributes: an encrypted file made read-only and hidden, a
    // decrypted one neither. Off unless set.
    void SetHideForced(bool forced) { m_hideForced = forced; }
    bool IsHideForced() const { return m_hideForced; }
    HRESULT ApplyForcedFileAttributes(const std::wstring& path, bool encrypted) const;
    HRESULT GetFileAttributesHideForced(const std::string& path, DWORD& attributes) const;

private:
    // Opens the file, clearing a read-only attribute that is in the way; the
    // attributes to give back afterwards land in `restore` (0: none).
    HRESULT OpenClearingReadOnly(const std::string& path, CVmTranslationFile& file, bool write, DWORD& restore,
                                 const char* method) const;
    void RestoreReadOnly(const std::string& path, DWORD restore, const char* method) const;
    // The translation of the open file whose record was read: key, file key,
    // entries, then the changes to the file. Forced attributes, once applied,
    // clear `restore`.
    HRESULT TranslateOpenFile(CVmTranslationFile& file, const std::string& path, CVmFileMetadata& record,
                              VaultionType types, DWORD& restore) const;
    // The access bit of the engine key that opens an encrypted file, else 0.
    VaultionType UserAccess(const CVmFileMetadata& record) const;
    // Unwraps the file key of an encrypted file from its entry; an entry
    // without wrapped data opens nothing.
    static HRESULT OpenFileKey(CVmFcc& fcc, const CVmFileMetadata& record, CVmFileAce& entry);
    // Entries for the company keys of `types`; keys that fail are left out.
    void AddCompanyKeyEntries(CVmFileMetadata& record, VaultionType types, const CVmKey& engineKey,
                              const CVmFcc& holder, HCRYPTPROV provider) const;
    // The steps that change the file, in order: the data pass over [0, range)
    // when asked for, the trailer body, the header sector, the end of the
    // file.
    HRESULT TranslateContent(CVmTranslationFile& file, CVmFcc& fcc, const CVmFileMetadata& record,
                             const CVmFileTrailerImage& image, bool encrypt, bool dataPass, LONGLONG range) const;
    HRESULT DataPass(CVmTranslationFile& file, CVmFcc& fcc, DWORD sectorSize, bool encrypt, LONGLONG range) const;

    bool m_hideForced = false;
};
