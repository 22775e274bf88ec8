// covers the smart card's PIN prompt that the program registers at start-up:
// its texts for what the card says, the PIN as typed, its answer off the
// interface thread, and the prompt at the start of the encryption manager
// against a SoftHSM card, a reader's PIN pad on a worker thread included.
#include "AppTestSupport.h"

#include "VaultionproMobile/dialogs/VmSmartCardPinPrompt.h"
#include "VaultionproMobile/jobs/VmBusyWork.h"
#include "VaultionproMobile/resources/VmLanguage.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "platform/crypt/SmartCardPinPrompt.h"
#include "platform/crypt/WinCrypt.h"
#include "tests/support/TestSoftToken.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QThread>

#include <string>
#include <thread>

using namespace apptest;

namespace {

vmplat::crypt::SmartCardPinRequest Request(bool countLow, bool finalTry, bool pinPad)
{
    vmplat::crypt::SmartCardPinRequest request;
    request.tokenLabel = "My PIV card";
    request.countLow = countLow;
    request.finalTry = finalTry;
    request.pinPad = pinPad;
    return request;
}

// What the prompt showed.
struct Shown {
    QString caption;
    QString prompt;
    QString warning;  // empty: none
    bool field = false;
};

Shown Read(QDialog& dialog)
{
    Shown shown;
    shown.caption = dialog.windowTitle();
    if (auto* prompt = dialog.findChild<QLabel*>(QStringLiteral("prompt"))) shown.prompt = prompt->text();
    if (auto* warning = dialog.findChild<QLabel*>(QStringLiteral("warning"))) shown.warning = warning->text();
    shown.field = dialog.findChild<QLineEdit*>(QStringLiteral("1008")) != nullptr;
    return shown;
}

TEST_F(AppTest, TheCardsPromptNamesTheCardAndTakesThePinAsTyped)
{
    VmRegisterSmartCardPinPrompt();
    vmplat::crypt::SecureBytes pin;
    Shown shown;
    bool okWhileEmpty = true;
    // Not the password's code page: the PIN is the card's, in UTF-8.
    const QString typed = QStringLiteral("\u0416\u03A9-\u2713 7");
    Seam().Then([&](QDialog& dialog) {
        shown = Read(dialog);
        okWhileEmpty = dialog.findChild<QAbstractButton*>(QStringLiteral("1"))->isEnabled();
        SetText(dialog, "1008", typed);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(vmplat::crypt::AskSmartCardPin(Request(false, false, false), pin), 0u);
    EXPECT_EQ(std::string(pin.begin(), pin.end()), typed.toStdString());
    EXPECT_EQ(shown.caption, QStringLiteral("Smart card PIN"));
    EXPECT_EQ(shown.prompt,
              QStringLiteral("The smart card \"My PIV card\" asks for its PIN. Enter the PIN of the card, "
                             "not your Vaultion Mobile password:"));
    EXPECT_TRUE(shown.warning.isEmpty());
    EXPECT_TRUE(shown.field);
    EXPECT_FALSE(okWhileEmpty);
    EXPECT_TRUE(Seam().MessageTexts().isEmpty());

    // Cancel goes on without the card.
    Seam().Then(PressButton(IDCANCEL));
    EXPECT_EQ(vmplat::crypt::AskSmartCardPin(Request(false, false, false), pin), SCARD_W_CANCELLED_BY_USER);
    EXPECT_TRUE(pin.empty());

    vmplat::crypt::SetSmartCardPinPrompt(nullptr);
    EXPECT_EQ(vmplat::crypt::AskSmartCardPin(Request(false, false, false), pin), SCARD_W_CARD_NOT_AUTHENTICATED);
}

TEST_F(AppTest, ThePromptShowsTheCardsWarningsAndForAPinPadHasNoField)
{
    VmRegisterSmartCardPinPrompt();
    const struct {
        const char* what;
        LANGID language;
        vmplat::crypt::SmartCardPinRequest request;
        const char* prompt;
        const char* warning;
    } rows[] = {
        {"count low", kLangEnglish, Request(true, false, false),
         "The smart card \"My PIV card\" asks for its PIN. Enter the PIN of the card, not your Vaultion Mobile "
         "password:",
         "A wrong PIN has been entered for this card. Too many wrong PINs lock the card."},
        // The final try says more than the low count it comes with.
        {"final try", kLangEnglish, Request(true, true, false),
         "The smart card \"My PIV card\" asks for its PIN. Enter the PIN of the card, not your Vaultion Mobile "
         "password:",
         "This is the last try: one more wrong PIN locks the card."},
        {"PIN pad", kLangEnglish, Request(false, false, true),
         "The smart card \"My PIV card\" asks for its PIN. Press OK, then enter the PIN on the keypad of the card "
         "reader.",
         ""},
        {"final try, Russian", kLangRussian, Request(true, true, false),
         "Смарт-карта \"My PIV card\" запрашивает PIN-код. Введите PIN-код карты, а не пароль Vaultion Mobile:",
         "Это последняя попытка: ещё один неверный PIN-код заблокирует карту."},
        {"PIN pad, German", kLangGerman, Request(false, false, true),
         "Die Chipkarte \"My PIV card\" verlangt ihre PIN. Klicken Sie auf OK und geben Sie die PIN dann am Tastenfeld "
         "des Kartenlesers ein.",
         ""},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(VmInstallTranslation(row.language));
        Shown shown;
        Seam().Then([&](QDialog& dialog) {
            shown = Read(dialog);
            if (shown.field) SetText(dialog, "1008", QStringLiteral("1234"));
            Click(dialog, IDOK);
        });
        vmplat::crypt::SecureBytes pin;
        EXPECT_EQ(vmplat::crypt::AskSmartCardPin(row.request, pin), 0u) << row.what;
        EXPECT_EQ(pin.empty(), row.request.pinPad) << row.what;
        EXPECT_EQ(shown.prompt, QString::fromUtf8(row.prompt)) << row.what;
        EXPECT_EQ(shown.warning, QString::fromUtf8(row.warning)) << row.what;
        EXPECT_EQ(shown.field, !row.request.pinPad) << row.what;
    }
}

TEST_F(AppTest, OffTheInterfaceThreadThePromptAsksNobodyAndDeclinesNothing)
{
    // Dialogs belong to the interface thread: a worker's request is neither
    // shown nor answered as the user's Cancel.
    VmRegisterSmartCardPinPrompt();
    for (const bool pinPad : {false, true}) {
        DWORD answer = 0;
        vmplat::crypt::SecureBytes pin{'x'};
        std::thread worker([&] { answer = vmplat::crypt::AskSmartCardPin(Request(false, false, pinPad), pin); });
        worker.join();
        EXPECT_EQ(answer, SCARD_W_CARD_NOT_AUTHENTICATED) << pinPad;
        EXPECT_TRUE(pin.empty()) << pinPad;
    }
    EXPECT_TRUE(Seam().DialogsRun().isEmpty());
}

TEST_F(AppTest, ThePinPromptGoesWithTheApplication)
{
    // The prompt shows dialogs of the run; a card asking after the run's
    // application object is gone meets no prompt.
    {
        CVaultionproMobileApp gone;
        VmRegisterSmartCardPinPrompt();
    }
    vmplat::crypt::SecureBytes pin;
    EXPECT_EQ(vmplat::crypt::AskSmartCardPin(Request(false, false, false), pin), SCARD_W_CARD_NOT_AUTHENTICATED);
    EXPECT_TRUE(Seam().DialogsRun().isEmpty());
}

// A SoftHSM card labelled as a user's card may be, with an RSA certificate
// and its key, met by the start of the encryption manager.
class CardStartTest : public AppTest {
protected:
    CardStartTest()
    {
        const std::vector<BYTE> id = {0x45, 0x01};
        m_token.InitToken("My PIV card");
        m_token.AddCertificate(vmtest::TestSoftToken::SelfSigned(m_key.get(), "card holder"), id);
        m_token.AddRsaPrivateKey(m_key.get(), id);
        m_token.CloseSession();
        // In place of the soft token's own answers.
        VmRegisterSmartCardPinPrompt();
    }
    // The card goes before its module's folder does.
    ~CardStartTest() override { App().UninitializeVaultionManager(); }

    // Starts the manager as start-up does, the prompt answered by the
    // script; whether it found the card.
    bool StartFindsCard(Shown& shown, const QString& typed)
    {
        Seam().Then([&shown, typed](QDialog& dialog) {
            shown = Read(dialog);
            SetText(dialog, "1008", typed);
            Click(dialog, IDOK);
        });
        return StartFindsCard();
    }
    bool StartFindsCard()
    {
        App().UninitializeVaultionManager();
        EXPECT_EQ(App().InitializeVaultionManager(), S_OK);
        return App().GetVaultionManager() != nullptr && App().GetVaultionManager()->IsSmartCardAvailable();
    }

    vmtest::TestSoftToken m_token;
    vmtest::TestEvpKey m_key = vmtest::TestSoftToken::NewRsaKey(2048);
};

TEST_F(CardStartTest, TheCardAsksForItsPinAsACardWithItsWarningsAndNotWhenLocked)
{
    const QString prompt = QStringLiteral(
        "The smart card \"My PIV card\" asks for its PIN. Enter the PIN of the card, not your Vaultion Mobile "
        "password:");
    // The password typed where the card asks is a wrong PIN.
    Shown first;
    EXPECT_FALSE(StartFindsCard(first, QStringLiteral("Mobil-Schl\u00FCssel 7")));
    EXPECT_EQ(first.prompt, prompt);
    EXPECT_TRUE(first.warning.isEmpty());

    // SoftHSM counts the wrong PIN itself.
    Shown second;
    EXPECT_TRUE(StartFindsCard(second, QString::fromLatin1(vmtest::TestSoftToken::kUserPin)));
    EXPECT_EQ(second.prompt, prompt);
    EXPECT_EQ(second.warning, QStringLiteral("A wrong PIN has been entered for this card. Too many wrong PINs lock the "
                                             "card."));

    // The final try, which SoftHSM never reaches, from the module in front
    // of it.
    m_token.AddTokenFlags(CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY);
    Shown third;
    EXPECT_TRUE(StartFindsCard(third, QString::fromLatin1(vmtest::TestSoftToken::kUserPin)));
    EXPECT_EQ(third.warning, QStringLiteral("This is the last try: one more wrong PIN locks the card."));

    // A locked PIN is not asked for; the program goes on without the card.
    m_token.AddTokenFlags(CKF_USER_PIN_LOCKED);
    const auto dialogsBefore = Seam().DialogsRun().size();
    EXPECT_FALSE(StartFindsCard());
    EXPECT_EQ(Seam().DialogsRun().size(), dialogsBefore);
    EXPECT_FALSE(Seam().ScriptsLeft());
}

TEST_F(CardStartTest, APinPadLogsInWhereverTheCardIsFirstUsed)
{
    m_token.AddTokenFlags(CKF_PROTECTED_AUTHENTICATION_PATH, vmtest::TestSoftToken::kUserPin);

    // First used on a worker, as a login's busy work runs: nobody there to
    // tell, and the PIN is typed on the reader all the same.
    App().UninitializeVaultionManager();
    const QThread* ranOn = QThread::currentThread();
    EXPECT_EQ(VmRunBusyWork(nullptr,
                            [&] {
                                ranOn = QThread::currentThread();
                                return App().InitializeVaultionManager();
                            }),
              S_OK);
    EXPECT_NE(ranOn, QThread::currentThread());
    ASSERT_NE(App().GetVaultionManager(), nullptr);
    EXPECT_TRUE(App().GetVaultionManager()->IsSmartCardAvailable());
    EXPECT_TRUE(Seam().DialogsRun().isEmpty());

    // On the interface thread the notice says where to type it first.
    Shown shown;
    Seam().Then([&shown](QDialog& dialog) {
        shown = Read(dialog);
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(StartFindsCard());
    EXPECT_EQ(shown.prompt, QStringLiteral("The smart card \"My PIV card\" asks for its PIN. Press OK, then enter the "
                                           "PIN on the keypad of the card reader."));
    EXPECT_FALSE(shown.field);
    EXPECT_FALSE(Seam().ScriptsLeft());
}

}  // namespace
