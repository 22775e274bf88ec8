// The seam through which the smart-card provider asks the user for a card's
// PIN. The program registers its password prompt here at start-up; without a
// registered prompt a card that needs a PIN cannot be used. The PIN is
// handed over in wiped storage and never kept after the login.
#pragma once

#include "platform/WinTypes.h"
#include "platform/crypt/SecureBytes.h"

#include <functional>
#include <string>

namespace vmplat::crypt {

// Asked with the token's label; fills `pin` (the bytes the card expects,
// UTF-8) and returns 0, or returns SCARD_W_CANCELLED_BY_USER when the user
// declines.
using SmartCardPinPrompt = std::function<DWORD(const std::string& tokenLabel, SecureBytes& pin)>;

// Replaces the prompt; an empty one removes it.
void SetSmartCardPinPrompt(SmartCardPinPrompt prompt);
// Runs the registered prompt; SCARD_W_CARD_NOT_AUTHENTICATED without one.
DWORD AskSmartCardPin(const std::string& tokenLabel, SecureBytes& pin);

}  // namespace vmplat::crypt
