// The program's answer when a smart card asks for its PIN: a prompt of the
// card's own (CVmSmartCardPinDlg), registered with the smart-card provider at
// start-up. The PIN goes to the card as UTF-8, as typed, and is wiped here
// and in the prompt; it is never logged.
#pragma once

// The prompt shows dialogs of the run; withdraw it before the run's
// application object goes.
void VmRegisterSmartCardPinPrompt();
void VmWithdrawSmartCardPinPrompt();
