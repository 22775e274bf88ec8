/*
 * Asks, for each unencrypted file handed in, whether to encrypt it, and encrypts it with the
 * application's current type inside a file job. The last answer is kept across calls, so after a
 * "for all" button later files are answered without a question. The resource IDs IDS_YES_FOR_ALL
 * and IDS_NO_FOR_ALL double as those buttons' result codes, beside IDYES, IDNO and IDCANCEL.
 */
#include "VaultionproMobile/VpmUnencryptedFileWarning.h"

#include "VaultionproMobile/VaultionproMobileAppState.h"
#include "VaultionproMobile/VmDialogSeam.h"
#include "VaultionproMobile/VmFileJob.h"
#include "VaultionproMobile/VmResourceIds.h"
#include "VaultionproMobile/VmResources.h"
#include "VaultionproMobile/VmStringTable.h"
#include "VaultionproMobile/VmTaskDialog.h"
#include "encryption/PvMobileVaultionManager.h"
#include "platform/TextConv.h"

CVpmUnencryptedFileWarning::CVpmUnencryptedFileWarning(DWORD count, QWidget* window) : m_count(count), m_window(window)
{}

bool CVpmUnencryptedFileWarning::HandleFile(const std::wstring& path)
{
    CPvMobileVaultionManager* manager = CVaultionproMobileAppState::GetManager();
    VaultionType state = 0;
    VaultionType access = 0;
    if (manager) manager->GetFileVaultionState(path, state, access);
    // Any access type other than VAULTION_TYPE_NONE counts as encrypted and is passed over without
    // a question.
    if (access != VAULTION_TYPE_NONE) return true;
    // Under Yes for all the file is encrypted at once and m_count is left as it is.
    if (m_lastAnswer == static_cast<int>(IDS_YES_FOR_ALL)) {
        Encrypt(path);
        return true;
    }
    if (m_lastAnswer == static_cast<int>(IDS_NO_FOR_ALL)) return true;

    m_lastAnswer = Ask(path);
    if (m_lastAnswer == IDYES || m_lastAnswer == static_cast<int>(IDS_YES_FOR_ALL)) {
        Encrypt(path);
        if (m_count > 0) --m_count;
    }
    // Yes, No and both "for all" answers let the walk go on; only IDCANCEL stops it.
    return m_lastAnswer != IDCANCEL;
}

int CVpmUnencryptedFileWarning::Ask(const std::wstring& path) const
{
    CVmTaskDialog question(m_window);
    question.setWindowTitle(VmLoadString(AFX_IDS_APP_TITLE));
    // The main instruction shows the count still left; the content shows the path converted to
    // UTF-8.
    question.SetMainInstruction(VmFormatString(IDS_UNENCRYPTED_FILES_LEFT, static_cast<unsigned>(m_count)));
    question.SetContent(VmFormatString(IDS_ENCRYPT_DECRYPTED_FILE, vmplat::WideToUtf8(path).c_str()));
    question.SetMainIcon(VmLoadIconImage(IDI_KEYS));
    question.SetWidth(250);
    question.AddButton(VmLoadString(IDS_BUTTON_YES), IDYES);
    question.AddButton(VmLoadString(IDS_YES_FOR_ALL), static_cast<int>(IDS_YES_FOR_ALL));
    question.AddButton(VmLoadString(IDS_BUTTON_NO), IDNO);
    question.AddButton(VmLoadString(IDS_NO_FOR_ALL), static_cast<int>(IDS_NO_FOR_ALL));
    question.AddButton(VmLoadString(IDS_CANCEL), IDCANCEL);
    return question.DoModal();
}

void CVpmUnencryptedFileWarning::Encrypt(const std::wstring& path) const
{
    CVaultionproMobileAppState* app = CVaultionproMobileAppState::Get();
    CPvMobileVaultionManager* manager = CVaultionproMobileAppState::GetManager();
    // Without a manager the file stays as it is, with no job shown.
    if (manager == nullptr) return;
    // The type is read before the job starts, so every file in it uses the type current at that
    // moment.
    const VaultionType type = app->GetCurrentVaultionType();
    CVmFileJob job(m_window);
    job.Run([&](CVmFileJob& running) {
        running.BeginFile(vmplat::WideToUtf8(path));
        manager->EncryptFile(path, type);
        return S_OK;
    });
}
