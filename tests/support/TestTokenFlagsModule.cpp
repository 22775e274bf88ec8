// A PKCS#11 module for the smart-card tests that stands in front of SoftHSM
// and gives its tokens the PIN states SoftHSM never reaches by itself (it
// sets the low count of tries, but never the final try nor a locked PIN, and
// it has no PIN pad). VM_TEST_TOKEN_FLAGS, hexadecimal, is added to every
// token's flags. With CKF_USER_PIN_LOCKED among them a user login fails as a
// locked card's does; with CKF_PROTECTED_AUTHENTICATION_PATH a user login
// without a PIN is typed on the "pad": the PIN VM_TEST_PAD_PIN names.
#include <p11-kit/pkcs11.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace {

CK_FUNCTION_LIST g_functions;
CK_FUNCTION_LIST* g_softHsm = nullptr;

CK_FLAGS AddedFlags()
{
    const char* text = std::getenv("VM_TEST_TOKEN_FLAGS");
    return text != nullptr ? std::strtoul(text, nullptr, 16) : 0;
}

CK_RV GetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO* info)
{
    const CK_RV rv = g_softHsm->C_GetTokenInfo(slot, info);
    if (rv == CKR_OK) info->flags |= AddedFlags();
    return rv;
}

CK_RV Login(CK_SESSION_HANDLE session, CK_USER_TYPE user, CK_UTF8CHAR* pin, CK_ULONG length)
{
    if (user != CKU_USER) return g_softHsm->C_Login(session, user, pin, length);
    const CK_FLAGS added = AddedFlags();
    if ((added & CKF_USER_PIN_LOCKED) != 0) return CKR_PIN_LOCKED;
    if ((added & CKF_PROTECTED_AUTHENTICATION_PATH) != 0 && pin == nullptr) {
        const char* typed = std::getenv("VM_TEST_PAD_PIN");
        if (typed == nullptr) return CKR_FUNCTION_CANCELED;
        return g_softHsm->C_Login(session, user, reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(typed)),
                                  std::strlen(typed));
    }
    return g_softHsm->C_Login(session, user, pin, length);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST** list)
{
    if (list == nullptr) return CKR_ARGUMENTS_BAD;
    if (g_softHsm == nullptr) {
        // Kept loaded for the process: SoftHSM keeps state of its own.
        void* library = dlopen(VM_SOFTHSM_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (library == nullptr) return CKR_GENERAL_ERROR;
        const auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(library, "C_GetFunctionList"));
        if (getList == nullptr || getList(&g_softHsm) != CKR_OK || g_softHsm == nullptr) return CKR_GENERAL_ERROR;
        g_functions = *g_softHsm;
        g_functions.C_GetTokenInfo = &GetTokenInfo;
        g_functions.C_Login = &Login;
    }
    *list = &g_functions;
    return CKR_OK;
}
