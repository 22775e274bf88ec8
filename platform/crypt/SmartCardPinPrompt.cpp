/*
 * Keeps one process-wide PIN prompt, replaced under a mutex; asking copies it under the lock and
 * calls the copy outside it.
 */
#include "platform/crypt/SmartCardPinPrompt.h"

#include "platform/GoStdMutex.h"
#include "platform/crypt/WinCrypt.h"

#include <utility>

namespace vmplat::crypt {
namespace {

CGoStdMutex g_promptMutex;
SmartCardPinPrompt g_prompt GUARDED_BY(g_promptMutex);

}  // namespace

void SetSmartCardPinPrompt(SmartCardPinPrompt prompt)
{
    const CGoScopedLock lock(g_promptMutex);
    g_prompt = std::move(prompt);
}

DWORD AskSmartCardPin(const SmartCardPinRequest& request, SecureBytes& pin)
{
    SmartCardPinPrompt prompt;
    {
        const CGoScopedLock lock(g_promptMutex);
        prompt = g_prompt;
    }
    pin.clear();
    // With no prompt set, the PIN stays empty and the card counts as not authenticated.
    if (!prompt) return SCARD_W_CARD_NOT_AUTHENTICATED;
    return prompt(request, pin);
}

}  // namespace vmplat::crypt
