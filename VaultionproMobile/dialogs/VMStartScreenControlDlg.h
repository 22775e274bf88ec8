// The controls of the start screen on a transparent window over the splash
// picture: the buttons "Cancel" and "I Agree" (the same in every language),
// the agreement page and the hyperlink to the edition's "about" page. The
// buttons end the start screen; Enter and Escape do nothing.
#pragma once

#include <QWidget>

class CMarkupStatic;
class CVaultionproMobileAppState;
class CStartButton;
class CVmDialog;

class CVMStartScreenControlDlg : public QWidget {
    Q_OBJECT

public:
    // `owner` is the start screen, which the buttons end; the agreement page
    // is that of the state's language.
    CVMStartScreenControlDlg(CVmDialog* owner, const CVaultionproMobileAppState& app);
    ~CVMStartScreenControlDlg() override;

    // Creates the controls and reads the agreement page; false when the page
    // is missing or empty (the start screen then ends with Cancel).
    bool OnInitDialog();

    CStartButton* GetAgreeButton() const { return m_agree; }
    CStartButton* GetCancelButton() const { return m_cancel; }
    CMarkupStatic* GetAgreement() const { return m_agreement; }
    CMarkupStatic* GetHyperlink() const { return m_hyperlink; }

private:
    void OnHyperlinkClicked();

    CVmDialog* m_owner;
    const CVaultionproMobileAppState& m_app;
    CStartButton* m_cancel = nullptr;
    CStartButton* m_agree = nullptr;
    CMarkupStatic* m_agreement = nullptr;
    CMarkupStatic* m_hyperlink = nullptr;
};

// Opens the edition's "about" page in the browser.
void VmOpenAboutPage();
