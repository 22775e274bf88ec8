// covers the main frame: its bars and status bar after start, the language
// switch, the address box with the drive roots and one folder up, Change
// password, the About hot spot and the Standard bar's painting.
#include "FileListTestSupport.h"

#include "VaultionproMobile/desktop/VmDrives.h"
#include "VaultionproMobile/desktop/VmLockKeys.h"
#include "VaultionproMobile/frame/PvComboBox.h"
#include "VaultionproMobile/frame/QVMToolBar.h"
#include "VaultionproMobile/framework/VmStatusBar.h"
#include "VaultionproMobile/jobs/VmFileJob.h"
#include "VaultionproMobile/resources/VmLanguage.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmResources.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/system/VmProfileValues.h"
#include "VaultionproMobile/theme/PortvaneTheme.h"
#include "encryption/base/VmHResult.h"
#include "tests/support/TestScratchFolder.h"
#include "tests/support/TestSysfsRoots.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

#include <csignal>
#include <filesystem>
#include <fstream>

using namespace apptest;

namespace {

// The captions of the bar's visible buttons, separators as "|".
QStringList VisibleCaptions(QToolBar& bar)
{
    // Tests the main frame through its widgets. Helpers read visible toolbar captions, whether
    // Settings shows and the list's column titles; they also send mouse events and find a language
    // in the combo box. AppTest cases start the whole program with StartToMainWindow and end with
    // ExitInstance. MainFrameTest builds on FileListTest, opens the window over a device folder
    // and types into the address box key by key. Dialogs are answered by scripts queued with
    // Seam().Then before the action that opens them, and Seam() records the messages and dialogs
    // shown. The signal tests raise real signals and then turn the event loop, where the close
    // runs.
    QStringList captions;
    for (QAction* action : bar.actions()) {
        if (!action->isVisible()) continue;
        captions.append(action->isSeparator() ? QStringLiteral("|") : action->text());
    }
    return captions;
}

bool SettingsShown(CMainFrame& frame)
{
    QAction* settings = frame.GetStandardBar()->GetAction(ID_SETTINGS);
    // A bar without a Settings action counts as showing it, so the checks for false pass only when
    // the action exists and is hidden.
    return settings == nullptr || settings->isVisible();
}

QStringList ColumnTitles(CShellListCtrl& list)
{
    QStringList titles;
    for (int column = 0; column < list.GetModel()->columnCount(); ++column)
        titles.append(list.GetModel()->headerData(column, Qt::Horizontal).toString());
    return titles;
}

void MouseAt(QWidget* widget, QEvent::Type type, const QPoint& at, Qt::MouseButton button)
{
    // For a move the buttons mask is NoButton; for a press or release it holds just the given
    // button. The global position is mapped from the widget, so it agrees with the local one.
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Items carry the LANGID as data; the result is -1 when the language is not in the box.
int IndexOfLanguage(QComboBox& box, LANGID language) { return box.findData(QVariant::fromValue(language)); }

TEST_F(AppTest, AfterStartThreeFixedBarsTheStatusBarAndTheTitleAndTheLanguageSwitch)
{
    CMainFrame* frame = StartToMainWindow(App(), Seam());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Quillmere - Vaultion Mobile Standard Edition "));
    // All three bars must sit fixed at the top: not movable or floatable, with their toggle
    // actions hidden and no context menu, since createPopupMenu returns null.
    for (QToolBar* bar :
         {static_cast<QToolBar*>(frame->GetStandardBar()), static_cast<QToolBar*>(frame->GetAddressBar()),
          static_cast<QToolBar*>(frame->GetLanguageBar())}) {
        EXPECT_TRUE(bar->isVisible()) << bar->objectName().toStdString();
        EXPECT_FALSE(bar->isMovable());
        EXPECT_FALSE(bar->isFloatable());
        EXPECT_FALSE(bar->toggleViewAction()->isVisible());
        EXPECT_EQ(frame->toolBarArea(bar), Qt::TopToolBarArea);
    }
    EXPECT_EQ(frame->createPopupMenu(), nullptr);
    // Standard above, Language to the right of Address.
    EXPECT_LT(frame->GetStandardBar()->geometry().bottom(), frame->GetAddressBar()->geometry().top());
    EXPECT_EQ(frame->GetLanguageBar()->geometry().top(), frame->GetAddressBar()->geometry().top());
    EXPECT_GE(frame->GetLanguageBar()->geometry().left(), frame->GetAddressBar()->geometry().right());

    // Every start is Spanish.
    EXPECT_EQ(VisibleCaptions(*frame->GetStandardBar()),
              (QStringList{QStringLiteral("Cifrar"), QStringLiteral("Descifrar"), QStringLiteral("Descifrar en..."),
                           QStringLiteral("|"), QStringLiteral("Cambiar contraseña"), QStringLiteral("|"),
                           QStringLiteral("Mostrar el manual")}));
    EXPECT_EQ(frame->GetStandardBar()->GetAction(ID_SHOW_MANUAL)->toolTip(), QStringLiteral("Ayuda"));
    EXPECT_FALSE(SettingsShown(*frame));
    // The caps pane's text follows the language: MAY in Spanish, CAP in English.
    EXPECT_EQ(frame->GetStatusBar()->GetPaneText(ID_INDICATOR_CAPS), QStringLiteral("MAY"));
    QComboBox* languages = frame->GetLanguageBox();
    ASSERT_NE(languages, nullptr);
    // Four languages, each shown in its own name, with Spanish selected.
    EXPECT_EQ(languages->count(), 4);
    EXPECT_EQ(languages->itemText(0), QStringLiteral("Deutsch"));
    EXPECT_EQ(languages->itemText(3), QStringLiteral("Русский"));
    EXPECT_EQ(languages->currentText(), QStringLiteral("Español"));
    auto* view = qobject_cast<CVaultionproMobileView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(ColumnTitles(*view->GetList()).front(), QStringLiteral("Nombre"));

    // The active language writes nothing.
    emit languages->activated(IndexOfLanguage(*languages, kLangSpanish));
    // Picking the language already in use must leave Language at 0xFFFFFFFF, unlike the 9 written
    // for English below.
    EXPECT_EQ(SettingsValue(L"Language"), 0xFFFFFFFFu);

    emit languages->activated(IndexOfLanguage(*languages, kLangEnglish));
    // English is stored as 9 and takes effect at once: captions, tooltip, bar title, caps pane and
    // all six column titles change without a restart.
    EXPECT_EQ(SettingsValue(L"Language"), 9u);
    EXPECT_EQ(App().GetLanguage(), kLangEnglish);
    EXPECT_EQ(VisibleCaptions(*frame->GetStandardBar()),
              (QStringList{QStringLiteral("Encrypt"), QStringLiteral("Decrypt"), QStringLiteral("Decrypt to..."),
                           QStringLiteral("|"), QStringLiteral("Change password"), QStringLiteral("|"),
                           QStringLiteral("Show the manual")}));
    EXPECT_EQ(frame->GetStandardBar()->GetAction(ID_SHOW_MANUAL)->toolTip(), QStringLiteral("Help"));
    EXPECT_EQ(frame->GetStandardBar()->windowTitle(), QStringLiteral("Standard"));
    EXPECT_EQ(frame->GetStatusBar()->GetPaneText(ID_INDICATOR_CAPS), QStringLiteral("CAP"));
    EXPECT_EQ(ColumnTitles(*view->GetList()),
              (QStringList{QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Type"),
                           QStringLiteral("Modified"), QStringLiteral("Status"), QStringLiteral("Encryption")}));
    EXPECT_FALSE(SettingsShown(*frame));
    App().ExitInstance();

    // The next start is Spanish again, whatever "Language" says.
    frame = StartToMainWindow(App(), Seam());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(App().GetLanguage(), kLangSpanish);
    EXPECT_EQ(frame->GetStandardBar()->GetAction(ID_ENCRYPT)->text(), QStringLiteral("Cifrar"));
    App().ExitInstance();
}

class MainFrameTest : public FileListTest {
protected:
    QComboBox& AddressBox() { return *Frame().GetAddressBox(); }
    // Types as a user does: the keys go to the focused box, not to its
    // edit field.
    void TypeAddress(const std::string& path)
    {
        // The edit field is cleared first, so each key event sent to the box adds to an empty
        // line.
        AddressBox().lineEdit()->clear();
        for (const QChar c : QString::fromUtf8(path)) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&AddressBox(), &press);
        }
        // An ASSERT in this helper leaves only the helper, so a failed type skips the Return. The
        // caller's test goes on with the failure recorded.
        ASSERT_EQ(AddressBox().currentText(), QString::fromUtf8(path));
        PressKey(&AddressBox(), Qt::Key_Return);
    }
};

TEST_F(MainFrameTest, TheAddressBoxShowsAFolderAndKeepsTheListForAMissingOne)
{
    ::mkdir(Device("Fotos").c_str(), 0700);
    WriteText(Device("Fotos/playa.txt"), "sol");
    WriteText(Device("a.txt"), "a");
    OpenMainWindow();
    // Right after opening, the box shows the device folder the list starts in.
    EXPECT_EQ(AddressBox().currentText(), QString::fromStdString(Device()));

    TypeAddress(Device("Fotos"));
    EXPECT_EQ(List().GetCurrentFolder(), Device("Fotos"));
    EXPECT_GE(Row("playa.txt"), 0);
    EXPECT_EQ(AddressBox().currentText(), QString::fromStdString(Device("Fotos")));

    // The document's current folder takes the path all the same.
    TypeAddress(Device("missing"));
    // For a missing folder the list stays on Fotos with its rows, while the document's current
    // folder takes the typed path.
    EXPECT_EQ(List().GetCurrentFolder(), Device("Fotos"));
    EXPECT_GE(Row("playa.txt"), 0);
    EXPECT_EQ(Doc().GetCurrentFolder(), Device("missing"));

    // Browsing into a folder by double-click keeps the box in step.
    TypeAddress(Device());
    // A double-click on a folder row moves the list there, and the box follows.
    DoubleClickRow("Fotos");
    EXPECT_EQ(AddressBox().currentText(), QString::fromStdString(Device("Fotos")));
}

TEST_F(MainFrameTest, OneFolderUpFromAFolderAndFromTheRoot)
{
    ::mkdir(Device("sub").c_str(), 0700);
    OpenMainWindow();
    TypeAddress(Device("sub"));
    // From sub, folder up goes to its parent and the box shows it. From /, the address bar's own
    // action leaves the list at /.
    EXPECT_TRUE(Frame().OnCommand(ID_FOLDER_UP));
    EXPECT_EQ(List().GetCurrentFolder(), Device());
    EXPECT_EQ(AddressBox().currentText(), QString::fromStdString(Device()));

    TypeAddress("/");
    Frame().GetAddressBar()->GetAction(ID_FOLDER_UP)->trigger();
    EXPECT_EQ(List().GetCurrentFolder(), "/");
}

TEST_F(MainFrameTest, TheDropDownListsTheMountPointsOfRealVolumesAndPickingOneGoesThere)
{
    // A test sysfs tree with its own mount table is what FillDrives reads. The table is set back
    // to empty right after the list is read.
    vmtest::TestSysfsRoots roots;
    VmSetMountTableForTest(roots.MountTable());
    OpenMainWindow();
    // Text typed before the refill must still be in the box afterwards.
    AddressBox().lineEdit()->setText(QStringLiteral("typed/text"));
    Frame().GetAddressBox()->FillDrives();
    QStringList listed;
    for (int i = 0; i < AddressBox().count(); ++i) listed.append(AddressBox().itemText(i));
    VmSetMountTableForTest("");

    const auto under = [&](const char* relative) { return QString::fromStdString(roots.Under(relative)); };
    // No /proc, the stacked mount once, every block device and the share.
    EXPECT_EQ(listed,
              (QStringList{QStringLiteral("/"), under("/boot/efi"), under("/data"), under("/data/sub\\dir"),
                           under("/media/usb stick"), under("/media/card"), under("/media/fw"), under("/media/reader"),
                           under("/media/cdrom"), under("/mnt/nfs"), under("/srv/vault"), under("/srv/image")}));
    EXPECT_EQ(AddressBox().currentText(), QStringLiteral("typed/text"));

    const int card = listed.indexOf(under("/media/card"));
    // Both the index and the activated signal are set, as a user's pick does; the list then moves
    // into that mount point.
    AddressBox().setCurrentIndex(card);
    emit AddressBox().activated(card);
    EXPECT_EQ(List().GetCurrentFolder(), roots.Under("/media/card"));
}

TEST_F(MainFrameTest, ChangePasswordOpeningNoKeySetCountsAFailureAndRelists)
{
    // One file encrypted with the fixture's password, listed as Encrypted.
    PutEncrypted(Device("carta.txt"));
    OpenMainWindow();
    ASSERT_EQ(Cell("carta.txt", CShellListModel::StatusColumn), QStringLiteral("Encrypted"));
    // A different password, which fits no key the file was encrypted with.
    Seam().Then(TypePassword(QStringLiteral("Otro p\u00E4ssword 2")));

    Frame().GetStandardBar()->GetAction(ID_CHANGE_PASSWORD)->trigger();

    // The scripted password dialog was used and no message box appeared. Data counts one failure,
    // the same value LoginDelay keeps.
    EXPECT_FALSE(Seam().ScriptsLeft());
    EXPECT_TRUE(Seam().Messages().empty());
    EXPECT_EQ(SettingsValue(L"Data"), 1u);
    // The file is relisted as Invalid password in red (200, 0, 0), and the frame stays enabled.
    EXPECT_EQ(Cell("carta.txt", CShellListModel::StatusColumn), QStringLiteral("Invalid password"));
    EXPECT_EQ(Colour("carta.txt"), QColor(200, 0, 0));
    EXPECT_TRUE(Frame().isEnabled());

    // Back to the fixture's password: a success clears the count.
    Seam().Then(TypePassword(QStringLiteral("Fixture p\u00E4ssword 1")));
    Frame().OnCommand(ID_CHANGE_PASSWORD);
    EXPECT_EQ(Cell("carta.txt", CShellListModel::StatusColumn), QStringLiteral("Encrypted"));
}

TEST_F(MainFrameTest, TheLogosOpenAboutFromSixHundredPixelsOn)
{
    OpenMainWindow();
    // At 800 wide the Standard bar is at least 600 pixels, the width from which the logos open
    // About.
    Frame().resize(800, 600);
    QApplication::processEvents();
    CQVMToolBar* bar = Frame().GetStandardBar();
    ASSERT_GE(bar->width(), 600);
    // The maker logo spans 20 to 183 px from the right edge and 10 to 61 px from the bottom, as
    // the painting test places it. So (width - 100, height - 30) lies inside it.
    const QPoint onLogos(bar->width() - 100, bar->height() - 30);
    MouseAt(bar, QEvent::MouseMove, onLogos, Qt::NoButton);
    // Hovering over the logos shows the pointing-hand cursor.
    EXPECT_EQ(bar->cursor().shape(), Qt::PointingHandCursor);
    // The queued script answers About with OK. Press and release are both sent, and processEvents
    // lets a queued open run before the dialogs are counted.
    Seam().Then(PressButton(IDOK));
    MouseAt(bar, QEvent::MouseButtonPress, onLogos, Qt::LeftButton);
    MouseAt(bar, QEvent::MouseButtonRelease, onLogos, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(Seam().DialogsRun(), QStringList{QStringLiteral("CAboutDlg")});

    // A right press there, or a narrower bar, opens nothing.
    MouseAt(bar, QEvent::MouseButtonPress, onLogos, Qt::RightButton);
    // At 560 wide the bar drops below 600. The same spot then neither changes the cursor nor opens
    // a dialog, so the count stays at the one About.
    Frame().resize(560, 600);
    QApplication::processEvents();
    ASSERT_LT(bar->width(), 600);
    const QPoint narrowLogos(bar->width() - 100, bar->height() - 30);
    MouseAt(bar, QEvent::MouseMove, narrowLogos, Qt::NoButton);
    EXPECT_NE(bar->cursor().shape(), Qt::PointingHandCursor);
    MouseAt(bar, QEvent::MouseButtonPress, narrowLogos, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(Seam().DialogsRun().size(), 1);
}

// The first pixel of the image, from its middle outwards, that is opaque.
QPoint OpaquePixel(const QImage& image)
{
    // The scan starts at the middle row and a quarter of the width, then goes right and down. It
    // returns (-1, -1) when no fully opaque pixel is there, which the callers' ASSERT_GE catches.
    for (int y = image.height() / 2; y < image.height(); ++y) {
        for (int x = image.width() / 4; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 255) return QPoint(x, y);
        }
    }
    return QPoint(-1, -1);
}

TEST_F(MainFrameTest, TheStandardBarShowsTheFaceColourAndTheLogosWhereTheyBelong)
{
    OpenMainWindow();
    Frame().resize(900, 600);
    QApplication::processEvents();
    CQVMToolBar* bar = Frame().GetStandardBar();
    // A grab of the bar at 900 wide. The pixel 5 in from the right on row 2, clear of both logos,
    // must have the face colour (239, 243, 246).
    const QImage shot = bar->grab().toImage();
    const int right = shot.width();
    const int bottom = shot.height();
    EXPECT_EQ(QColor(shot.pixel(right - 5, 2)), QColor(239, 243, 246));

    const QImage maker = VmLoadPng(IDB_MAKER_LOGO);
    const QImage edition = VmLoadPng(IDB_EDITION_LOGO);
    // The maker logo is 163 by 51, which puts its top-left at (right - 183, bottom - 61). The
    // logo's opaque pixel must match the shot at that origin plus its own offset.
    ASSERT_EQ(maker.size(), QSize(163, 51));
    // The maker's logo: right edge 20 from the bar's, bottom 10 above it.
    const QPoint inMaker = OpaquePixel(maker);
    ASSERT_GE(inMaker.x(), 0);
    EXPECT_EQ(QColor(shot.pixel(right - 20 - 163 + inMaker.x(), bottom - 10 - 51 + inMaker.y())),
              QColor(maker.pixel(inMaker)));
    // The edition's: right edge 221 from the bar's, bottom on it.
    const QPoint inEdition = OpaquePixel(edition);
    ASSERT_GE(inEdition.x(), 0);
    // The edition logo's origin is (right - 221 - width, bottom - height), since its right edge is
    // 221 px in and its bottom lies on the bar's.
    EXPECT_EQ(
        QColor(shot.pixel(right - 221 - edition.width() + inEdition.x(), bottom - edition.height() + inEdition.y())),
        QColor(edition.pixel(inEdition)));
    EXPECT_TRUE(bar->GetTheme()->AreLogosDrawn());

    // Without the face image the style draws the bar.
    bar->GetTheme()->SetFaceImageForTest(QImage());
    // With the face image cleared, the corner pixel must change, which shows the colour came from
    // that image.
    EXPECT_NE(QColor(bar->grab().toImage().pixel(right - 5, 2)), QColor(239, 243, 246));
}

TEST_F(MainFrameTest, TheCommandsFollowTheViewWhileAJobRuns)
{
    WriteText(Device("a.txt"), "a");
    OpenMainWindow();
    Select({"a.txt"});
    bool duringJob = false;
    bool encryptEnabledDuringJob = true;
    bool passwordEnabledDuringJob = true;
    // The hook runs on the job's worker thread. BlockingQueuedConnection runs the check on the
    // frame's thread and holds the worker until it returns, so the commands are read while the job
    // is still running.
    CVmFileJob::SetWorkerHookForTest([&](const std::string&) {
        QMetaObject::invokeMethod(
            &Frame(),
            [&] {
                // UpdateCommands is called here, so the enabled states reflect the running job at
                // this moment.
                Frame().UpdateCommands();
                duringJob = true;
                encryptEnabledDuringJob = Frame().GetStandardBar()->GetAction(ID_ENCRYPT)->isEnabled();
                passwordEnabledDuringJob = Frame().GetStandardBar()->GetAction(ID_CHANGE_PASSWORD)->isEnabled();
            },
            Qt::BlockingQueuedConnection);
    });
    Frame().GetStandardBar()->GetAction(ID_ENCRYPT)->trigger();
    // trigger returns with the job done: Encrypt is enabled again and the file reads Encrypted.
    // Clearing the hook keeps later jobs free of it.
    CVmFileJob::SetWorkerHookForTest(nullptr);
    EXPECT_TRUE(duringJob);
    EXPECT_FALSE(encryptEnabledDuringJob);
    EXPECT_FALSE(passwordEnabledDuringJob);
    EXPECT_TRUE(Frame().GetStandardBar()->GetAction(ID_ENCRYPT)->isEnabled());
    EXPECT_EQ(Cell("a.txt", CShellListModel::StatusColumn), QStringLiteral("Encrypted"));
}

TEST_F(AppTest, ATerminationSignalClosesLikeTheCloseBoxWithoutQuestions)
{
    CMainFrame* frame = StartToMainWindow(App(), Seam());
    ASSERT_NE(frame, nullptr);
    auto* document = dynamic_cast<CVaultionproMobileDoc*>(frame->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    // A scratch file registered as a temporary copy, which the signal's close must delete.
    const vmtest::TestScratchFolder folder("vm-signal");
    const std::string copy = folder / "vm-signal-copy.txt";
    std::ofstream(copy) << "in clear";
    document->GetTemporaryCopies().HandleFile(copy);
    // The dialog count before the signals; the closes must add none.
    const int dialogsBefore = Seam().DialogsRun().size();

    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        // The three signals are raised in turn, and the loop below waits up to 200 turns of 50 ms
        // for the frame to hide. The frame is shown again after each close, so the next signal has
        // a window to close.
        ASSERT_EQ(::raise(signalNumber), 0);
        // The handler only notes the signal; the close runs in the event loop.
        for (int turn = 0; turn < 200 && frame->isVisible(); ++turn)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_FALSE(frame->isVisible()) << signalNumber;
        // A close that went on retrying would now find the window gone and
        // end the process by the signal: give it several retry periods.
        QElapsedTimer closed;
        closed.start();
        while (closed.elapsed() < 500) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        frame->show();
    }
    // After all three signals the copy is gone and no dialog was added.
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(Seam().DialogsRun().size(), dialogsBefore);
    App().ExitInstance();
}

// A signal while one of the close's own questions is open: the question is
// dismissed and the close goes on without questions to its end, the copy
// deleted as the close-time flags say.
struct SignalAtQuestion {
    const char* name;
    // The signal raised while the question is open.
    int signalNumber;
    // A file decrypted in place, so the offer to encrypt it comes first.
    bool decryptedOnDevice;
};

class SignalAtQuestionTest : public AppTest, public testing::WithParamInterface<SignalAtQuestion> {};

TEST_P(SignalAtQuestionTest, TheCloseGoesOnWithoutQuestionsAndDeletesTheCopy)
{
    CMainFrame* frame = StartToMainWindow(App(), Seam());
    ASSERT_NE(frame, nullptr);
    auto* document = dynamic_cast<CVaultionproMobileDoc*>(frame->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    const vmtest::TestScratchFolder folder("vm-signal-question");
    const std::string copy = folder / "copy.txt";
    std::ofstream(copy) << "in clear";
    document->GetTemporaryCopies().HandleFile(copy);
    const std::string decrypted = folder / "decrypted.txt";
    // With a decrypted file registered, the close first offers to encrypt it; without one, the
    // first question is about deleting decrypted copies.
    if (GetParam().decryptedOnDevice) {
        std::ofstream(decrypted) << "in clear";
        document->AddDecryptedFile(decrypted);
    }
    const int dialogsBefore = Seam().DialogsRun().size();
    QString question;
    // The script runs when the close's first question opens. It records the main instruction,
    // shows the dialog again as application-modal, raises the signal and turns the loop until the
    // dialog is gone.
    Seam().Then([&question](QDialog& dialog) {
        question = dialog.findChild<QLabel*>(QStringLiteral("mainInstruction"))->text();
        // exec() makes a dialog application-modal; the scripted seam only
        // shows it.
        dialog.hide();
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        ASSERT_EQ(::raise(GetParam().signalNumber), 0);
        // The handler only notes the signal; the event loop dismisses the
        // question.
        for (int turn = 0; turn < 200 && dialog.isVisible(); ++turn)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    });

    // close() returns true, so dismissing the question did not stop the close.
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(question, GetParam().decryptedOnDevice ? VmFormatCount(IDS_UNENCRYPTED_FILES_LEFT, 1u)
                                                     : VmLoadString(IDS_DELETE_DECRYPTED_FILES));
    // Exactly one dialog was added, the first question; no later question was shown.
    EXPECT_EQ(Seam().DialogsRun().size(), dialogsBefore + 1);
    EXPECT_TRUE(Seam().Messages().empty());
    EXPECT_FALSE(std::filesystem::exists(copy));
    // What was decrypted in place is not encrypted unasked.
    if (GetParam().decryptedOnDevice) {
        // 8 bytes is the length of "in clear", so the file was left as it was and not encrypted.
        EXPECT_EQ(std::filesystem::file_size(decrypted), 8u);
    }
    // The window closed, a retry of the signal's close (as its timer makes)
    // leaves the program to end its own way rather than end it by the signal.
    ASSERT_EQ(::raise(GetParam().signalNumber), 0);
    // One turn of the loop lets the retried close run after the window has gone.
    QApplication::processEvents();
    App().ExitInstance();
}

// Three rows: SIGTERM and SIGHUP at the deletion question, and SIGTERM at the offer to encrypt.
INSTANTIATE_TEST_SUITE_P(Close, SignalAtQuestionTest,
                         testing::Values(SignalAtQuestion{"TermAtTheDeletionQuestion", SIGTERM, false},
                                         SignalAtQuestion{"HangUpAtTheDeletionQuestion", SIGHUP, false},
                                         SignalAtQuestion{"TermAtTheOfferToEncrypt", SIGTERM, true}),
                         [](const testing::TestParamInfo<SignalAtQuestion>& row) {
                             return std::string(row.param.name);
                         });

TEST_F(MainFrameTest, WhereTheLockKeysCannotBeReadTheirIndicatorsStayGreyed)
{
    OpenMainWindow();
    // The offscreen platform has no X display to ask.
    EXPECT_FALSE(VmReadLockKeys().known);
    // With the key state unknown, UpdateLockKeys must leave the Caps, Num and Scroll panes
    // disabled. Each pane is found by its id used as its object name.
    Frame().GetStatusBar()->UpdateLockKeys();
    for (const UINT id : {ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL}) {
        auto* pane = Frame().GetStatusBar()->findChild<QLabel*>(QString::number(id));
        ASSERT_NE(pane, nullptr) << id;
        EXPECT_FALSE(pane->isEnabled()) << id;
    }
}

}  // namespace
