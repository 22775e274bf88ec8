#include "VaultionproMobile/MainFrame.h"

#include "VaultionproMobile/VaultionproMobileAppState.h"
#include "VaultionproMobile/VmResourceIds.h"
#include "VaultionproMobile/VmStringTable.h"

namespace {

constexpr char kMakerName[] = "Quillmere";

}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : CVmFrameWnd(parent)
{
    // Room for the list of a device at its first start.
    resize(960, 640);
}

CMainFrame::~CMainFrame() = default;

QString CMainFrame::MakeTitle(const std::wstring& userName)
{
    QString title = QStringLiteral("%1 - %2").arg(QString::fromLatin1(kMakerName), VmLoadString(IDS_EDITION_CAPTION));
    if (!userName.empty()) {
        title += QStringLiteral(" - ") +
                 VmFormatString(IDS_LOGGED_IN_AS, QString::fromStdWString(userName).toUtf8().constData());
    }
    return title;
}

int CMainFrame::OnCreate()
{
    const CVaultionproMobileAppState* app = CVaultionproMobileAppState::Get();
    setWindowTitle(MakeTitle(app ? app->GetUserName() : std::wstring()));
    return 0;
}
