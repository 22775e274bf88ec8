// The framework's application class: the one object that drives a run. Its
// WinMain runs InitInstance; when that succeeds the message loop follows,
// and ExitInstance ends the run either way. It creates the Qt application
// object when start-up asks for it (a test process brings its own), keeps
// the program's document template and routes the application's commands.
#pragma once

#include "platform/WinTypes.h"

#include <memory>
#include <string>
#include <vector>

class QApplication;
class QWidget;
class CVmCommandLineInfo;
class CVmSingleDocTemplate;

class CVmWinApp {
public:
    CVmWinApp();
    virtual ~CVmWinApp();
    CVmWinApp(const CVmWinApp&) = delete;
    CVmWinApp& operator=(const CVmWinApp&) = delete;

    // The application object of the process (the one built last).
    static CVmWinApp* Get();

    // The whole run; the process's exit code.
    int WinMain(int argc, char** argv);

    virtual bool InitInstance() = 0;
    virtual int ExitInstance();
    // The message loop until the main window is gone, then ExitInstance.
    virtual int Run();

    // The command line the run was started with, the program's name first;
    // once this object has made the Qt application, without Qt's options.
    const std::vector<std::string>& GetArguments() const { return m_programArguments; }
    void SetArguments(int argc, char** argv);

    // Routes a command of the application; false when it has no handler.
    virtual bool OnCmdMsg(UINT id);

    QWidget* GetMainWnd() const { return m_mainWnd; }
    CVmSingleDocTemplate* GetDocTemplate() const { return m_docTemplate.get(); }

    // The Qt application object, made when none exists yet.
    void EnsureApplicationObject();

protected:
    void AddDocTemplate(std::unique_ptr<CVmSingleDocTemplate> docTemplate);
    // Carries out the command line's request (a new document, or the named
    // one); false when the document could not be made.
    bool ProcessShellCommand(const CVmCommandLineInfo& info);
    void SetMainWnd(QWidget* window) { m_mainWnd = window; }

    // Commands 57600 and 57601.
    void OnFileNew();
    void OnFileOpen();

private:
    // The storage of the array Qt keeps and edits; GetArguments' copy.
    std::vector<std::string> m_arguments;
    std::vector<std::string> m_programArguments;
    int m_argc = 0;
    std::vector<char*> m_argv;
    std::unique_ptr<QApplication> m_application;
    std::unique_ptr<CVmSingleDocTemplate> m_docTemplate;
    QWidget* m_mainWnd = nullptr;
    // WinMain has not returned.
    bool m_inWinMain = false;
};
