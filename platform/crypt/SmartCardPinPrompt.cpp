#include "platform/crypt/SmartCardPinPrompt.h"

#include "platform/crypt/WinCrypt.h"

#include <mutex>

namespace vmplat::crypt {
namespace {

std::mutex g_mutex;
SmartCardPinPrompt g_prompt;

}  // namespace

void SetSmartCardPinPrompt(SmartCardPinPrompt prompt)
{
    const std::lock_guard lock(g_mutex);
    g_prompt = std::move(prompt);
}

DWORD AskSmartCardPin(const SmartCardPinRequest& request, SecureBytes& pin)
{
    SmartCardPinPrompt prompt;
    {
        const std::lock_guard lock(g_mutex);
        prompt = g_prompt;
    }
    pin.clear();
    if (!prompt) return SCARD_W_CARD_NOT_AUTHENTICATED;
    return prompt(request, pin);
}

}  // namespace vmplat::crypt
