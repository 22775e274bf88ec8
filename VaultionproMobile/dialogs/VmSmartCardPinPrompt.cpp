#include "VaultionproMobile/dialogs/VmSmartCardPinPrompt.h"

#include "VaultionproMobile/dialogs/VmSmartCardPinDlg.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/session/VmPasswordBytes.h"
#include "platform/crypt/SmartCardPinPrompt.h"
#include "platform/crypt/WinCrypt.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace {

DWORD PromptForPin(const vmplat::crypt::SmartCardPinRequest& request, vmplat::crypt::SecureBytes& pin)
{
    // Dialogs belong to the interface thread. A worker has nobody to ask,
    // which is not the user's refusal: a PIN pad takes the PIN unannounced,
    // and a typed PIN waits for a look-up that can ask.
    const QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() != application->thread())
        return SCARD_W_CARD_NOT_AUTHENTICATED;
    CVmSmartCardPinDlg prompt(request, nullptr);
    if (prompt.DoModal() != IDOK) return SCARD_W_CANCELLED_BY_USER;
    QString text = prompt.GetPin();
    prompt.WipePin();
    QByteArray utf8 = text.toUtf8();
    VmWipeText(text);
    pin.assign(utf8.cbegin(), utf8.cend());
    std::fill(utf8.begin(), utf8.end(), '\0');
    return 0;
}

}  // namespace

void VmRegisterSmartCardPinPrompt() { vmplat::crypt::SetSmartCardPinPrompt(&PromptForPin); }

void VmWithdrawSmartCardPinPrompt() { vmplat::crypt::SetSmartCardPinPrompt(nullptr); }
