// The program's answer when a smart card asks for its PIN: the password
// prompt, without the password rules (the PIN is the card's, not ours),
// registered with the smart-card provider at start-up. The PIN goes to the
// card as UTF-8 and is wiped here and in the prompt; it is never logged.
#pragma once

class CVaultionproMobileAppState;

// The prompt asks the state's login delay; withdraw it before the state goes.
void VmRegisterSmartCardPinPrompt(CVaultionproMobileAppState& app);
void VmWithdrawSmartCardPinPrompt();
