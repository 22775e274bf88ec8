#include "VaultionproMobile/framework/VmWinApp.h"

#include "VaultionproMobile/framework/VmCommandLineInfo.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/framework/VmFrameWnd.h"
#include "VaultionproMobile/framework/VmSingleDocTemplate.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "platform/ProgramFile.h"

#include <QtCore/private/qcoreapplication_p.h>
#include <QApplication>
#include <QFile>
#include <QFileDialog>

namespace {

CVmWinApp* g_app = nullptr;

}  // namespace

CVmWinApp::CVmWinApp() { g_app = this; }

CVmWinApp::~CVmWinApp()
{
    if (m_inWinMain) {
        // exit() was called during the run, and the static destructors run:
        // Qt's own statics may be gone already, and its display with them.
        // What Qt is still here is left to the process's end.
        static_cast<void>(m_docTemplate.release());
        static_cast<void>(m_application.release());
    }
    // Windows go before the Qt application object they belong to.
    m_docTemplate.reset();
    m_application.reset();
    if (g_app == this) g_app = nullptr;
}

CVmWinApp* CVmWinApp::Get() { return g_app; }

void CVmWinApp::SetArguments(int argc, char** argv)
{
    m_arguments.assign(argv, argv + argc);
    m_programArguments = m_arguments;
    // Qt keeps a reference to the count and the array for its whole life.
    m_argv.clear();
    for (std::string& argument : m_arguments) m_argv.push_back(argument.data());
    m_argv.push_back(nullptr);
    m_argc = argc;
}

int CVmWinApp::WinMain(int argc, char** argv)
{
    SetArguments(argc, argv);
    m_inWinMain = true;
    const int exitCode = InitInstance() ? Run() : ExitInstance();
    // The Qt application goes while the process's other objects still exist:
    // nothing of Qt is left for the static destructors.
    m_application.reset();
    m_inWinMain = false;
    return exitCode;
}

int CVmWinApp::Run()
{
    QApplication::exec();
    return ExitInstance();
}

int CVmWinApp::ExitInstance()
{
    m_mainWnd = nullptr;
    m_docTemplate.reset();
    return 0;
}

void CVmWinApp::EnsureApplicationObject()
{
    if (QApplication::instance()) return;
    // Qt takes the program's folder from /proc/self/exe, which names the
    // dynamic loader when the program was started through it; the folder
    // decides where Qt finds qt.conf and with it the plugins and translations
    // the program carries.
    const std::string& program = vmplat::GetProgramFile();
    if (!program.empty())
        QCoreApplicationPrivate::setApplicationFilePath(QFile::decodeName(QByteArray::fromStdString(program)));
    m_application = std::make_unique<QApplication>(m_argc, m_argv.data());
    // Qt has taken its own options ("-style fusion", "-platform xcb") out of
    // the array; the program reads only what is left, so they never become a
    // document name.
    m_programArguments.assign(m_argv.begin(), m_argv.begin() + m_argc);
}

void CVmWinApp::AddDocTemplate(std::unique_ptr<CVmSingleDocTemplate> docTemplate)
{
    m_docTemplate = std::move(docTemplate);
}

bool CVmWinApp::ProcessShellCommand(const CVmCommandLineInfo& info)
{
    if (!m_docTemplate) return false;
    const std::string path = info.m_nShellCommand == CVmCommandLineInfo::FileOpen ? info.m_strFileName : "";
    if (!m_docTemplate->OpenDocumentFile(path)) return false;
    SetMainWnd(m_docTemplate->GetFrame());
    return true;
}

bool CVmWinApp::OnCmdMsg(UINT id)
{
    switch (id) {
    case ID_FILE_NEW: OnFileNew(); return true;
    case ID_FILE_OPEN: OnFileOpen(); return true;
    default: return false;
    }
}

void CVmWinApp::OnFileNew()
{
    if (m_docTemplate) m_docTemplate->OpenDocumentFile("");
}

void CVmWinApp::OnFileOpen()
{
    if (!m_docTemplate) return;
    QFileDialog dialog(m_mainWnd);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (CVmDialogSeam::Current().RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    m_docTemplate->OpenDocumentFile(dialog.selectedFiles().constFirst().toStdString());
}
