/*
 * Places the start screen's controls at fixed pixel positions over the owner's picture: two image
 * buttons that end the owner dialog with OK or Cancel, the agreement text and a link to the about
 * page. OnInitDialog creates them and must run before they can show. It returns false when the
 * agreement page cannot be loaded, and the link is not created then. The widget refers to the
 * owner dialog and the app state, so both must outlive it.
 */
#include "VaultionproMobile/dialogs/VMStartScreenControlDlg.h"

#include "VaultionproMobile/dialogs/StartButton.h"
#include "VaultionproMobile/dialogs/VmDialog.h"
#include "VaultionproMobile/framework/MarkupStatic.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/resources/VmLanguage.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmResources.h"
#include "VaultionproMobile/resources/VmWebAddresses.h"
#include "VaultionproMobile/session/VaultionproMobileAppState.h"
#include "encryption/base/VmLog.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

// Each rectangle is built from two corners that are both inside it, so the buttons are 111 by 33
// pixels.
const QRect kAgreeRect(QPoint(380, 450), QPoint(490, 482));
const QRect kCancelRect(QPoint(510, 450), QPoint(620, 482));
const QRect kAgreementRect(QPoint(380, 285), QPoint(684, 419));
const QRect kHyperlinkRect(QPoint(80, 480), QPoint(279, 499));

}  // namespace

// Opens the about page with the system's handler for the address.
void VmOpenAboutPage() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kVmAboutPageUrl))); }

CVMStartScreenControlDlg::CVMStartScreenControlDlg(CVmDialog* owner, const CVaultionproMobileAppState& app)
    : QWidget(owner), m_owner(owner), m_app(app)
{
    // Only the controls show over the picture.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
}

CVMStartScreenControlDlg::~CVMStartScreenControlDlg() = default;

bool CVMStartScreenControlDlg::OnInitDialog()
{
    m_cancel = new CStartButton(QStringLiteral("Cancel"), std::make_unique<CStartButtonTheme>(), this);
    m_cancel->setObjectName(QString::number(IDC_START_CANCEL));
    m_cancel->setGeometry(kCancelRect);
    // The owner is the connection's context, so the slot is dropped if the owner is destroyed
    // first.
    connect(m_cancel, &CStartButton::clicked, m_owner, [this] { m_owner->EndDialog(IDCANCEL); });
    m_agree = new CStartButton(QStringLiteral("I Agree"), std::make_unique<CStartButtonTheme>(), this);
    m_agree->setObjectName(QString::number(IDC_START_AGREE));
    m_agree->setGeometry(kAgreeRect);
    connect(m_agree, &CStartButton::clicked, m_owner, [this] { m_owner->EndDialog(IDOK); });

    m_agreement = new CMarkupStatic(this);
    m_agreement->setObjectName(QString::number(IDC_START_AGREEMENT));
    m_agreement->setGeometry(kAgreementRect);
    // A language of 0 in the app state means none is set, and the translation language is used
    // instead.
    const LANGID language = m_app.GetLanguage() != 0 ? m_app.GetLanguage() : VmGetTranslationLanguage();
    const QByteArray page = VmLoadHtmlPage(IDR_AGREEMENT, language);
    // On failure the agreement box stays empty and the link is never built.
    if (page.isEmpty()) {
        VmLogError("CVMStartScreenControlDlg::OnInitDialog() - the agreement page is missing");
        return false;
    }
    m_agreement->SetMarkupText(QString::fromUtf8(page));

    m_hyperlink = new CMarkupStatic(this);
    m_hyperlink->setObjectName(QString::number(IDC_START_HYPERLINK));
    m_hyperlink->setGeometry(kHyperlinkRect);
    m_hyperlink->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The link's target is the full address and its visible text is the host alone, shown on a
    // coloured band.
    m_hyperlink->SetMarkupText(
        QStringLiteral("<div style=\"background-color:#D1E1C7\"><a href=\"%1\" style=\"color:#020101\">%2</a></div>")
            .arg(QString::fromLatin1(kVmAboutPageUrl), QString::fromLatin1(kVmAboutPageHost)));
    // Any link click here opens the about page, whatever address the link carried.
    connect(m_hyperlink, &CMarkupStatic::HyperlinkClicked, this, [this] { OnHyperlinkClicked(); });
    return true;
}

void CVMStartScreenControlDlg::OnHyperlinkClicked() { VmOpenAboutPage(); }
