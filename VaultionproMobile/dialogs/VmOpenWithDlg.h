// The program chooser of "Open with...": the applications the desktop
// registers for the file's type, by name with their icons; OK starts the
// chosen one for the file. Without any, the dialog says so in place of the
// list, its text wrapped to the dialog's width, and OK stays off.
#pragma once

#include "VaultionproMobile/desktop/VmDesktopEntry.h"
#include "VaultionproMobile/dialogs/VmDialog.h"

#include <string>
#include <vector>

class QLabel;
class QListWidget;

class CVmOpenWithDlg : public CVmDialog {
    Q_OBJECT

public:
    // `path` is the file to open; an encrypted file is asked about as it is
    // and decrypted only once a program is chosen.
    CVmOpenWithDlg(const std::string& path, QWidget* parent);
    ~CVmOpenWithDlg() override;

    const std::vector<VmDesktopEntry>& GetApplications() const { return m_applications; }
    // The chosen application after OK; null when none is chosen.
    const VmDesktopEntry* GetChosen() const;

protected:
    void OnInitDialog() override;
    void OnOK() override;

private:
    std::string m_path;
    std::vector<VmDesktopEntry> m_applications;
    QListWidget* m_list = nullptr;
    QLabel* m_none = nullptr;
};
