// The program's main window: a frame with the list view in its middle. It
// will carry the tool bars, the address and language boxes and the status
// bar; for now it sets its title: "Quillmere - <edition caption>", followed
// by " - logged-in as <name>" when a key set's user is logged in.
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

protected:
    int OnCreate() override;
};
