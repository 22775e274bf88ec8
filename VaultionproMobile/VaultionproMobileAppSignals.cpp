// The close that a signal asks for (the process is told to stop, the session
// ends): the same road as the close box, with nobody there to answer. Open
// dialogs and menus are dismissed, a running file job is let finish, and the
// document closes without questions, so decrypted copies are deleted or
// erased as the close-time flags say before the process ends; a close already
// under way, one of its own questions open, goes on so once the question is
// dismissed. A display that goes away closes the program the same way, but
// without its windows: there is no event loop left to close them in
// (VmDisplayLoss.h).
#include "VaultionproMobile/VaultionproMobileApp.h"
#include "VaultionproMobile/document/VaultionproMobileDoc.h"
#include "VaultionproMobile/framework/VmFrameWnd.h"
#include "VaultionproMobile/framework/VmSingleDocTemplate.h"
#include "VaultionproMobile/jobs/VmBusyWork.h"
#include "VaultionproMobile/jobs/VmFileJob.h"
#include "VaultionproMobile/system/VmDisplayLoss.h"
#include "VaultionproMobile/system/VmTerminationSignals.h"
#include "encryption/base/VmLog.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <csignal>

namespace {

constexpr int kRetryMs = 100;

// Rejects the innermost modal dialog and closes an open menu; true when there
// was one, so the close waits for its event loop to return.
bool DismissOneWindow()
{
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return true;
    }
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        dialog->reject();
        return true;
    }
    return false;
}

}  // namespace

CVaultionproMobileDoc* CVaultionproMobileApp::MainDocument()
{
    CVmSingleDocTemplate* docTemplate = GetDocTemplate();
    return dynamic_cast<CVaultionproMobileDoc*>(docTemplate ? docTemplate->GetDocument() : nullptr);
}

void CVaultionproMobileApp::WatchTerminationSignals()
{
    m_terminationSignals = std::make_unique<CVmTerminationSignals>();
    QObject::connect(m_terminationSignals.get(), &CVmTerminationSignals::Received, m_terminationSignals.get(),
                     [this](int signalNumber) { OnTerminationSignal(signalNumber); });
}

void CVaultionproMobileApp::OnTerminationSignal(int signalNumber)
{
    VmLogMessage("Signal ", signalNumber, " received: the program closes without questions");
    m_terminationRequested = true;
    m_terminationSignal = signalNumber;
    // A close may already be under way, one of its questions open: it goes
    // on without questions once that is dismissed.
    if (CVaultionproMobileDoc* document = MainDocument()) document->SetUnattended(true);
    if (!m_terminationTimer) {
        m_terminationTimer = std::make_unique<QTimer>();
        m_terminationTimer->setInterval(kRetryMs);
        QObject::connect(m_terminationTimer.get(), &QTimer::timeout, m_terminationTimer.get(),
                         [this] { CloseForTermination(); });
    }
    m_terminationTimer->start();
    CloseForTermination();
}

void CVaultionproMobileApp::CloseForTermination()
{
    auto* frame = qobject_cast<CVmFrameWnd*>(GetMainWnd());
    if (frame == nullptr || !m_mainWindowShown) {
        // Before the main window nothing has been decrypted, and the start
        // screen and the login need not end by themselves: the signal ends
        // the process as it would without this handler.
        std::signal(m_terminationSignal, SIG_DFL);
        std::raise(m_terminationSignal);
        return;
    }
    if (!frame->isVisible()) {
        // The close that was under way when the signal came has closed the
        // window, without questions from then on; the program ends its own
        // way.
        m_terminationTimer->stop();
        return;
    }
    // A job's progress display is modal too; the job ends on its own.
    if (CVmFileJob::IsRunning()) return;
    if (DismissOneWindow()) return;
    if (CVaultionproMobileDoc* document = MainDocument()) document->SetUnattended(true);
    frame->close();
    // Closed: the retries end here. Left running, one would find the window
    // gone and end the process by the signal while the program still exits.
    if (!frame->isVisible()) m_terminationTimer->stop();
}

void CVaultionproMobileApp::WatchDisplayLoss()
{
    VmWatchDisplayLoss([this] { CloseWithoutDisplay(); });
}

void CVaultionproMobileApp::CloseWithoutDisplay()
{
    VmLogMessage("The display is gone: the program closes without questions");
    // A job's work may still run; what it decrypts is on the document's
    // lists once it has ended.
    VmWaitForBusyWork();
    if (CVaultionproMobileDoc* document = MainDocument()) {
        document->SetUnattended(true);
        document->CanCloseFrame(nullptr);
    }
    // What ExitInstance does besides the windows, which go with the process.
    UninitializeVaultionManager();
    StopLogging();
}
