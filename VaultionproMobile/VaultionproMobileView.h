// The program's view: the file list (CShellListCtrl) over the whole window
// area, kept on the folder the user browses, and the file commands of the
// tool bar: Encrypt, Decrypt and "Decrypt to...", which run over the selected
// rows as one file job (RunFileOperation) and refresh each file's row as soon
// as its file is done, and one folder up. While a job runs the commands are
// disabled.
#pragma once

#include "VaultionproMobile/framework/VmView.h"
#include "platform/WinTypes.h"

#include <string>

class CShellListCtrl;
class CVaultionproMobileAppState;
class CVaultionproMobileDoc;

class CVaultionproMobileView : public CVmView {
    Q_OBJECT

public:
    // The state, whose manager the list and the file jobs use, outlives the
    // view.
    explicit CVaultionproMobileView(CVaultionproMobileAppState& app, QWidget* parent = nullptr);
    ~CVaultionproMobileView() override;

    CVaultionproMobileDoc* GetDocument() const;
    CShellListCtrl* GetList() const { return m_list; }

    // Links the list to the document and to the main frame's address box and
    // requests, and shows the process's current folder.
    void OnInitialUpdate() override;

    // Makes the folder the document's current one, whatever happens next,
    // and lists it.
    void NavigateTo(const std::string& folder);
    void RefreshList();

    // The commands ID_ENCRYPT, ID_DECRYPT, ID_DECRYPT_TO and ID_FOLDER_UP;
    // false for another id.
    bool OnCommand(UINT id) override;
    bool IsCommandEnabled(UINT id) const override;

    // The file work of the three file commands: `target` is empty for
    // Encrypt and Decrypt.
    void RunFileOperation(const std::string& target, bool encrypt, bool inPlace);

signals:
    // The folder the list shows after NavigateTo (for the address box).
    void NavigatedTo(const std::string& folder);

private slots:
    void OnNavigationRequested(const std::string& folder);

private:
    void OnDecryptTo();
    void OnFolderUp();

    CVaultionproMobileAppState& m_app;
    CShellListCtrl* m_list;
};
