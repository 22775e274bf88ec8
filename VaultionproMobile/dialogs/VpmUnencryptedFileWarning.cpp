/*
 * Decide asks through Ask and keeps the answer in m_lastAnswer, so a later call sees a "for all"
 * answer and returns without asking. The "for all" buttons use their string ids as dialog results,
 * and m_count, shown in each question, falls as files are chosen for encryption.
 */
#include "VaultionproMobile/dialogs/VpmUnencryptedFileWarning.h"

#include "VaultionproMobile/dialogs/VmTaskDialog.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmResources.h"
#include "VaultionproMobile/resources/VmStringTable.h"

CVpmUnencryptedFileWarning::CVpmUnencryptedFileWarning(DWORD count, QWidget* window) : m_count(count), m_window(window)
{}

CVpmUnencryptedFileWarning::Choice CVpmUnencryptedFileWarning::Decide(const std::string& path)
{
    // The "for all" answers are stored as their string ids, so these compare against the same
    // values AddButton used.
    if (m_lastAnswer == static_cast<int>(IDS_YES_FOR_ALL)) return Choice::Encrypt;
    if (m_lastAnswer == static_cast<int>(IDS_NO_FOR_ALL)) return Choice::Leave;
    m_lastAnswer = Ask(path);
    // Yes and Yes for all both encrypt this file and lower the count, never below zero: with 3
    // shown, a Yes makes the next question show 2.
    if (m_lastAnswer == IDYES || m_lastAnswer == static_cast<int>(IDS_YES_FOR_ALL)) {
        if (m_count > 0) --m_count;
        return Choice::Encrypt;
    }
    // Only IDCANCEL stops; No and No for all leave the file as it is.
    return m_lastAnswer == IDCANCEL ? Choice::Stop : Choice::Leave;
}

int CVpmUnencryptedFileWarning::Ask(const std::string& path) const
{
    CVmTaskDialog question(m_window);
    question.setWindowTitle(VmLoadString(AFX_IDS_APP_TITLE));
    // Shows the count from before this file's answer.
    question.SetMainInstruction(VmFormatCount(IDS_UNENCRYPTED_FILES_LEFT, static_cast<unsigned>(m_count)));
    question.SetContent(VmFormatString(IDS_ENCRYPT_DECRYPTED_FILE, path.c_str()));
    question.SetMainIcon(VmLoadIconImage(IDI_KEYS));
    question.SetWidth(250);
    question.AddButton(VmLoadString(IDS_BUTTON_YES), IDYES);
    question.AddButton(VmLoadString(IDS_YES_FOR_ALL), static_cast<int>(IDS_YES_FOR_ALL));
    question.AddButton(VmLoadString(IDS_BUTTON_NO), IDNO);
    question.AddButton(VmLoadString(IDS_NO_FOR_ALL), static_cast<int>(IDS_NO_FOR_ALL));
    question.AddButton(VmLoadString(IDS_CANCEL), IDCANCEL);
    return question.DoModal();
}
