#include "platform/crypt/Pkcs11Module.h"

#include "platform/GoStdMutex.h"
#include "platform/crypt/WinCrypt.h"

#include <dlfcn.h>

#include <condition_variable>
#include <cstdlib>
#include <map>

namespace vmplat::crypt {
namespace {

constexpr const char* kDefaultModule = "p11-kit-proxy.so";

struct ModuleState {
    std::weak_ptr<Pkcs11Module> live;
    // Initialised by us and not finalised yet; a module whose last user just
    // let go counts until its finalisation is through.
    int initialised = 0;
};

CGoStdMutex g_moduleMutex;
std::condition_variable g_finalised;
std::map<std::string, ModuleState> g_modules GUARDED_BY(g_moduleMutex);

}  // namespace

std::string Pkcs11Module::ConfiguredPath()
{
    const char* path = std::getenv("VM_PKCS11_MODULE");
    return path != nullptr && *path != '\0' ? path : kDefaultModule;
}

DWORD Pkcs11Module::Load(std::shared_ptr<Pkcs11Module>& out)
{
    const std::string path = ConfiguredPath();
    std::shared_ptr<Pkcs11Module> module;
    {
        CGoScopedLock lock(g_moduleMutex);
        ModuleState& state = g_modules[path];
        module = state.live.lock();
        if (!module) {
            // Initialising before the last user's finalisation is through
            // would find the module still initialised, and lose it after.
            g_finalised.wait(lock.Native(), [&state]() REQUIRES(g_moduleMutex) { return state.initialised == 0; });
            if (const DWORD error = LoadLocked(path, module)) return error;
            state.live = module;
            if (module->m_finalize) ++state.initialised;
        }
    }
    // Outside the lock: the module `out` held may be finalised here.
    out = std::move(module);
    return 0;
}

DWORD Pkcs11Module::LoadLocked(const std::string& path, std::shared_ptr<Pkcs11Module>& out)
{
    // Kept mapped after the last user: modules keep threads and handlers of
    // their own that must not lose their code.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) return NTE_PROV_DLL_NOT_FOUND;
    const auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(library, "C_GetFunctionList"));
    CK_FUNCTION_LIST* functions = nullptr;
    if (getList == nullptr || getList(&functions) != CKR_OK || functions == nullptr) {
        dlclose(library);
        return NTE_PROV_DLL_NOT_FOUND;
    }
    CK_C_INITIALIZE_ARGS args{};
    args.flags = CKF_OS_LOCKING_OK;
    const CK_RV rv = functions->C_Initialize(&args);
    // Initialised by someone else in the process: theirs to finalise.
    if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
        dlclose(library);
        return Win32ErrorFromCkr(rv);
    }
    out.reset(new Pkcs11Module(path, library, functions, rv == CKR_OK));
    return 0;
}

Pkcs11Module::~Pkcs11Module()
{
    if (m_finalize) m_functions->C_Finalize(nullptr);
    dlclose(m_library);
    if (m_finalize) {
        const CGoScopedLock lock(g_moduleMutex);
        --g_modules[m_path].initialised;
        g_finalised.notify_all();
    }
}

DWORD Win32ErrorFromCkr(CK_RV rv)
{
    switch (rv) {
    case CKR_OK: return 0;
    case CKR_HOST_MEMORY:
    case CKR_DEVICE_MEMORY: return NTE_NO_MEMORY;
    case CKR_PIN_INCORRECT:
    case CKR_PIN_INVALID:
    case CKR_PIN_LEN_RANGE: return SCARD_W_WRONG_CHV;
    case CKR_PIN_LOCKED:
    case CKR_PIN_EXPIRED: return SCARD_W_CHV_BLOCKED;
    case CKR_FUNCTION_CANCELED: return SCARD_W_CANCELLED_BY_USER;
    case CKR_USER_NOT_LOGGED_IN: return SCARD_W_CARD_NOT_AUTHENTICATED;
    case CKR_TOKEN_NOT_PRESENT:
    case CKR_TOKEN_NOT_RECOGNIZED:
    case CKR_DEVICE_REMOVED:
    case CKR_SESSION_CLOSED:
    case CKR_SESSION_HANDLE_INVALID: return SCARD_W_REMOVED_CARD;
    case CKR_ENCRYPTED_DATA_INVALID:
    case CKR_ENCRYPTED_DATA_LEN_RANGE: return NTE_BAD_DATA;
    case CKR_KEY_HANDLE_INVALID:
    case CKR_KEY_TYPE_INCONSISTENT:
    case CKR_KEY_FUNCTION_NOT_PERMITTED: return NTE_BAD_KEY;
    default: return NTE_FAIL;
    }
}

}  // namespace vmplat::crypt
