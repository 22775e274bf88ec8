// covers the smart-card PIN prompt that the program registers at start-up.
#include "AppTestSupport.h"

#include "VaultionproMobile/dialogs/VmSmartCardPinPrompt.h"
#include "platform/crypt/SmartCardPinPrompt.h"
#include "platform/crypt/WinCrypt.h"

#include <string>

using namespace apptest;

namespace {

TEST_F(AppTest, TheCardsPinIsAskedWithThePasswordPrompt)
{
    VmRegisterSmartCardPinPrompt(App());
    vmplat::crypt::SecureBytes pin;

    // No password rules for a PIN; the card gets it as UTF-8.
    Seam().Then([](QDialog& dialog) {
        SetText(dialog, "1008", QStringLiteral("47\u00E41"));
        Click(dialog, IDOK);
    });
    EXPECT_EQ(vmplat::crypt::AskSmartCardPin("card", pin), 0u);
    EXPECT_EQ(std::string(pin.begin(), pin.end()),
              "47\xC3\xA4"
              "1");
    EXPECT_TRUE(Seam().MessageTexts().isEmpty());

    Seam().Then([](QDialog& dialog) { Click(dialog, IDCANCEL); });
    EXPECT_EQ(vmplat::crypt::AskSmartCardPin("card", pin), SCARD_W_CANCELLED_BY_USER);
    EXPECT_TRUE(pin.empty());

    vmplat::crypt::SetSmartCardPinPrompt(nullptr);
    EXPECT_EQ(vmplat::crypt::AskSmartCardPin("card", pin), SCARD_W_CARD_NOT_AUTHENTICATED);
}

TEST_F(AppTest, ThePinPromptGoesWithTheApplicationItAsks)
{
    // The prompt holds the application's state; a card asking later must
    // not reach a state that is gone.
    {
        CVaultionproMobileApp gone;
        VmRegisterSmartCardPinPrompt(gone);
    }
    vmplat::crypt::SecureBytes pin;
    EXPECT_EQ(vmplat::crypt::AskSmartCardPin("card", pin), SCARD_W_CARD_NOT_AUTHENTICATED);
    EXPECT_TRUE(Seam().DialogsRun().isEmpty());
}

}  // namespace
