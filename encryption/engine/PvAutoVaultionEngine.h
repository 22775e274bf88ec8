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

#include "ZiVir/rtl/object/GoPtrVector.h"
#include "encryption/base/VaultionType.h"
#include "encryption/engine/PvVpBaseAutoVaultionKeyEngine.h"

#include <memory>
#include <string>
#include <vector>

class CPvVpmRepositoryKeySet;
class CVmFcc;
class CVmFileAce;
class CVmFileMetadata;
class CVmFileTrailerImage;
class CVmTranslationFile;
class CVmTranslationJournal;

class CPvAutoVaultionEngine : public CPvVpBaseAutoVaultionKeyEngine {
public:
    // Data moves in chunks of this size; a data pass reads a few chunks ahead
    // of the one it writes (CVmDataPassPipeline).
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
    // The same for a path already in its narrow form, for a caller that has
    // narrowed it for its own use.
    HRESULT GetFileVaultionState(const std::string& path, VaultionType& fileState, VaultionType& userAccess);
    virtual HRESULT DecryptFile(const std::wstring& path);
    virtual HRESULT EncryptFile(const std::wstring& path, VaultionType types);
    // The title of the password whose mobile key the file is encrypted for:
    // the first title, key sets and titles in list order, whose key id is
    // that of one of the file's mobile entries. Empty when none is (0 after
    // the file's trailer was read); the open or trailer failure otherwise.
    // `flag` is not used.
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
    HRESULT ApplyForcedFileAttributes(const std::string& path, bool encrypted) const;
    HRESULT GetFileAttributesHideForced(const std::string& path, DWORD& attributes) const;

private:
    // TranslateFile on the narrow path: the public entries narrow the path
    // once and hand it here.
    HRESULT Translate(const std::string& path, VaultionType types);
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
    // What the steps that change the file are to do.
    struct ContentPass {
        bool encrypt = true;
        bool dataPass = false;
        // The data pass covers [0, range) in chunks of chunkSize bytes.
        LONGLONG range = 0;
        DWORD sectorSize = 0;
        DWORD chunkSize = 0;
        // Chunks before it are done; those from redoFirst on are written
        // again from the journal's slots first.
        DWORD firstChunk = 0;
        DWORD redoFirst = 0;
    };
    // The steps that change the file, in order: the data pass when asked for,
    // the trailer body, the header sector, the end of the file. With a
    // journal every chunk is kept in it (encrypted) before the file is
    // written, the file is flushed once per turn of the journal's slots and
    // at the end, and the journal is removed last. The chunks after the one being written are
    // read and prepared meanwhile on the data-pass worker. What the steps
    // left of the file is told to the thread's watches (VmTranslationWatch.h).
    HRESULT TranslateContent(CVmTranslationFile& file, CVmFcc& fcc, CVmTranslationJournal* journal,
                             const CVmFileTrailerImage& image, const ContentPass& pass) const;
    HRESULT DataPass(CVmTranslationFile& file, CVmFcc& fcc, CVmTranslationJournal* journal,
                     const ContentPass& pass) const;
    // A journal lies beside the file's name (symbolic links resolved), where
    // another hard link would not find it. So no translation starts while
    // the file has more than one name (ERROR_NOT_SUPPORTED): a journal can
    // then lie beside another name only if that name was added later, and
    // the file is refused through either while both exist. A journal found
    // beside the name used is still finished. FAT and exFAT, the usual file
    // systems of removable storage, have no hard links.
    static HRESULT CheckSingleName(const CVmTranslationFile& file);
    // ERROR_SHARING_VIOLATION (logged) when another program has written the
    // file since the engine's own last change.
    static HRESULT CheckUnchangedByOthers(const CVmTranslationFile& file);
    // Writes the journal of the translation about to start, with what it
    // found of the file (`fcc` holds the file key); the file is not touched
    // before it is durable, nor at all when it cannot be written.
    HRESULT BeginJournal(CVmTranslationFile& file, const std::string& path, const CVmFileMetadata& record,
                         const CVmFileTrailerImage& image, const ContentPass& pass, CVmFcc& fcc, DWORD restore,
                         CVmTranslationJournal& journal, const char* method) const;
    // Finishes a translation that was interrupted, from the journal beside
    // the open file (nothing to do without one): S_OK when the file is as
    // the operation would have left it, E_ACCESSDENIED (everything left
    // alone) when no engine key opens the journal, ERROR_NOT_SUPPORTED
    // (everything left alone) when the file has a size the operation never
    // gives it or bytes it never leaves there. A file already finished is
    // not written again. Attributes the interrupted operation was to give
    // back land in `restore`.
    HRESULT CompleteJournal(CVmTranslationFile& file, const std::string& path, DWORD& restore,
                            const char* method) const;
    // The same for a file that is not open yet.
    HRESULT CompleteJournalAt(const std::string& path, const char* method) const;
    // The file key of a journal's trailers, opened by the first engine key
    // that has an entry in them and unwraps its key.
    HRESULT OpenJournalFileKey(const CVmTranslationJournal& journal, std::unique_ptr<CVmFcc>& fcc) const;
    // The state of the file an unfinished journal describes: the kinds of its
    // trailer. S_FALSE when there is no such journal (none, or a torn one);
    // the failure when the journal cannot be read.
    static HRESULT JournalState(const std::string& path, VaultionType& state);

    bool m_hideForced = false;
};
