// The seam through which the smart-card provider asks the user for a card's
// PIN. The program registers its PIN prompt here at start-up; without a
// registered prompt a card that needs a typed PIN cannot be used. The PIN is
// handed over in wiped storage and never kept after the login.
#pragma once

#include "platform/WinTypes.h"
#include "platform/crypt/SecureBytes.h"

#include <functional>
#include <string>

namespace vmplat::crypt {

// What the card says about itself when its PIN is asked. A card whose PIN is
// locked is never asked for.
struct SmartCardPinRequest {
    // The token's label, without its blank padding (UTF-8).
    std::string tokenLabel;
    // A wrong PIN was entered since the last right one.
    bool countLow = false;
    // One more wrong PIN locks the card.
    bool finalTry = false;
    // The reader has a PIN pad of its own: the PIN is typed there, and the
    // prompt only tells the user so.
    bool pinPad = false;
};

// Fills `pin` (the bytes the card expects, UTF-8 as typed; nothing for a PIN
// pad) and returns 0, or returns SCARD_W_CANCELLED_BY_USER when the user
// declines, or SCARD_W_CARD_NOT_AUTHENTICATED when nobody can be asked here
// (a thread without an interface): a PIN pad then takes the PIN all the
// same, and a typed PIN is asked again by a later look-up.
using SmartCardPinPrompt = std::function<DWORD(const SmartCardPinRequest& request, SecureBytes& pin)>;

// Replaces the prompt; an empty one removes it.
void SetSmartCardPinPrompt(SmartCardPinPrompt prompt);
// Runs the registered prompt; SCARD_W_CARD_NOT_AUTHENTICATED without one.
DWORD AskSmartCardPin(const SmartCardPinRequest& request, SecureBytes& pin);

}  // namespace vmplat::crypt
