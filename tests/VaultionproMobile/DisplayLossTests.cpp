// covers the display going away under the program: run on an X server of
// the test's own, which is then ended, the program deletes the decrypted
// copy it holds, as at the close that a signal asks for, and ends without a
// fault; so too with Qt's warnings turned off by its logging rules, with the
// close's question about the copies open, and with its offer to encrypt a
// file decrypted on the device open, which names that file in the log.
#include "AppTestSupport.h"

#include "VaultionproMobile/document/VaultionproMobileDoc.h"
#include "VaultionproMobile/framework/VmSingleDocTemplate.h"
#include "VaultionproMobile/system/VmProfileValues.h"
#include "tests/support/TestScratchFolder.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

using namespace apptest;

namespace {

// What the program's half writes once the copy is the document's (and, when
// asked, the close's question about it is open).
constexpr const char* kCopyHeld = "the decrypted copy is held";
// The close's question open when the display goes, if any: about the copies,
// or the offer to encrypt a file decrypted on the device.
constexpr const char* kCopiesQuestion = "copies";
constexpr const char* kOfferQuestion = "offer";

// The program's half, in a fresh copy of the test program that makes its own
// Qt application on the test's display (see AppTestMain). The application
// object is static, as the program's own is, so an exit() during the run
// would meet it among the static destructors.
TEST(DisplayLossInAFreshProcess, TheRunOnTheDisplay)
{
    const char* folder = std::getenv("VM_TEST_DISPLAY_LOSS_FOLDER");
    if (QApplication::instance() != nullptr || folder == nullptr)
        GTEST_SKIP() << "runs only as the child of the test below";
    VmSetExecutableFolderForTest(std::string(folder) + "/");
    static CVaultionproMobileApp app;
    ScriptedSeam seam;
    // Once the main window shows, a decrypted copy is the document's, as
    // after opening an encrypted file.
    const std::string copy = std::string(folder) + "/copy.txt";
    QTimer held;
    held.setInterval(10);
    const auto tell = [] {
        std::printf("%s\n", kCopyHeld);
        std::fflush(stdout);
    };
    const char* const closeQuestion = std::getenv("VM_TEST_DISPLAY_LOSS_AT_QUESTION");
    QObject::connect(&held, &QTimer::timeout, [&] {
        if (app.GetMainWnd() == nullptr || !app.GetMainWnd()->isVisible()) return;
        held.stop();
        auto* document = dynamic_cast<CVaultionproMobileDoc*>(app.GetDocTemplate()->GetDocument());
        ASSERT_NE(document, nullptr);
        document->GetTemporaryCopies().HandleFile(copy);
        if (closeQuestion != nullptr && std::string_view(closeQuestion) == kOfferQuestion)
            document->AddDecryptedFile(std::string(folder) + "/letter.txt");
        if (closeQuestion == nullptr) {
            tell();
            return;
        }
        // The user closes the window and leaves the close's question
        // unanswered until the display goes.
        seam.Then([&](QDialog& question) {
            tell();
            while (question.isVisible()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        });
        app.GetMainWnd()->close();
    });
    // A timer needs the Qt application, which start-up makes.
    ScriptStartToMainWindow(app, seam, [&held] { held.start(); });
    static char program[] = "VaultionproMobile";
    static char logSwitch[] = "/log";
    static char* argv[] = {program, logSwitch, nullptr};
    const int exitCode = app.WinMain(2, argv);
    ADD_FAILURE() << "the run ended by itself with " << exitCode;
}

struct DisplayLossCase {
    const char* name;
    // Qt's logging rules in the program's environment, if any.
    const char* loggingRules;
    // kCopiesQuestion, kOfferQuestion or none.
    const char* question;
};

class DisplayLoss : public testing::TestWithParam<DisplayLossCase> {};

TEST_P(DisplayLoss, TheDecryptedCopyGoesAndNothingFaultsWhenTheDisplayGoes)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    ASSERT_FALSE(xvfb.isEmpty()) << "the test needs Xvfb (scripts/install-deps.sh installs it)";
    vmtest::TestScratchFolder folder("display-loss");
    ASSERT_TRUE(std::filesystem::create_directory(folder / "registry"));
    const std::string copy = folder / "copy.txt";
    std::ofstream(copy) << "in clear";
    const std::string letter = folder / "letter.txt";
    std::ofstream(letter) << "decrypted on the device";

    // A display of the test's own, which names its number once it listens.
    QProcess server;
    server.start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray display;
    while (!display.contains('\n') && server.waitForReadyRead(60000)) display += server.readAllStandardOutput();
    ASSERT_TRUE(display.contains('\n')) << "Xvfb named no display";

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VM_TEST_WITHOUT_QT_APPLICATION"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(display.trimmed()));
    environment.insert(QStringLiteral("VM_TEST_DISPLAY_LOSS_FOLDER"), QString::fromStdString(folder.Path()));
    environment.insert(QStringLiteral("VM_REGISTRY_DIR"), QString::fromStdString(folder / "registry"));
    environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(folder.Path()));
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    if (GetParam().loggingRules)
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QString::fromLatin1(GetParam().loggingRules));
    if (GetParam().question)
        environment.insert(QStringLiteral("VM_TEST_DISPLAY_LOSS_AT_QUESTION"),
                           QString::fromLatin1(GetParam().question));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(QString::fromStdString(folder.Path()));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=DisplayLossInAFreshProcess.*")});
    QByteArray output;
    while (!output.contains(kCopyHeld) && program.waitForReadyRead(120000)) output += program.readAll();
    ASSERT_TRUE(output.contains(kCopyHeld)) << output.toStdString();
    ASSERT_TRUE(std::filesystem::exists(copy));

    // The display goes as when its server crashes.
    server.kill();
    server.waitForFinished();
    ASSERT_TRUE(program.waitForFinished(120000)) << output.toStdString();
    output += program.readAll();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(program.exitCode(), 1) << output.toStdString();
    // Qt's own report, where its rules let it through; the close does not
    // depend on it.
    EXPECT_EQ(output.contains("The X11 connection broke"), GetParam().loggingRules == nullptr) << output.toStdString();
    EXPECT_FALSE(output.contains("fatal processor fault")) << output.toStdString();
    EXPECT_FALSE(std::filesystem::exists(copy));
    // What is decrypted on the device stays as it is, named in the log.
    std::string log;
    for (const auto& file : std::filesystem::directory_iterator(folder / "VaultionMobileData/Logs")) {
        std::ifstream text(file.path());
        log.append(std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>());
    }
    const bool offered = GetParam().question != nullptr && std::string_view(GetParam().question) == kOfferQuestion;
    EXPECT_EQ(log.find("CanCloseFrame - left in clear on the device: '" + letter + "'") != std::string::npos, offered)
        << log;
    std::ifstream left(letter);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(left), std::istreambuf_iterator<char>()),
              "decrypted on the device");
}

INSTANTIATE_TEST_SUITE_P(Program, DisplayLoss,
                         testing::Values(DisplayLossCase{"WithACopyOpen", nullptr, nullptr},
                                         DisplayLossCase{"WithQtWarningsOffAndTheCloseQuestionOpen",
                                                         "default.warning=false", kCopiesQuestion},
                                         DisplayLossCase{"WithTheOfferToEncryptOpen", nullptr, kOfferQuestion}),
                         [](const testing::TestParamInfo<DisplayLossCase>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
