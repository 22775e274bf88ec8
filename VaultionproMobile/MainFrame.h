// The program's main window: a frame with the list view in its middle. It
// will carry the tool bars, the address and language boxes and the status
// bar; for now it sets its title: "Quillmere - <edition caption>", followed
// by " - logged-in as <name>" when a key set's user is logged in. It offers
// the choice of the current encryption type (ShowSettingsDialog), and a
// request to close waits while a file job runs.
#pragma once

#include "VaultionproMobile/VmFrameWnd.h"

#include <QString>

class CMainFrame : public CVmFrameWnd {
    Q_OBJECT

public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The title the frame sets when it is created.
    static QString MakeTitle(const std::wstring& userName);

    // The Settings dialog after making sure of the main encryption type: 0
    // when a type was chosen, VM_E_CANCELLED when the dialog was cancelled,
    // or the failure of that check (other than "no key sets").
    HRESULT ShowSettingsDialog();

protected:
    int OnCreate() override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A close request waits for the running file job; one that comes while
    // the close check runs is dropped (the check decides).
    bool m_closePending = false;
    bool m_checkingClose = false;
};
