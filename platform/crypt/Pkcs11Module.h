// A PKCS#11 module loaded into the process, through which the smart-card
// provider reaches cards: p11-kit's proxy module, which gathers every module
// the system configures (OpenSC and any card vendor's), unless the variable
// VM_PKCS11_MODULE names one module file to use instead. A module is
// initialised once and finalised when its last user lets go, so a later
// acquisition sees the cards and the setting of that moment.
#pragma once

#include "platform/WinTypes.h"

#include <memory>
#include <string>

#include <p11-kit/pkcs11.h>

namespace vmplat::crypt {

class Pkcs11Module {
public:
    // The module the setting names, loaded and initialised, or the one that
    // is still in use. NTE_PROV_DLL_NOT_FOUND when it cannot be loaded.
    static DWORD Load(std::shared_ptr<Pkcs11Module>& out);
    // The module file the setting names.
    static std::string ConfiguredPath();

    Pkcs11Module(const Pkcs11Module&) = delete;
    Pkcs11Module& operator=(const Pkcs11Module&) = delete;
    ~Pkcs11Module();

    CK_FUNCTION_LIST& Functions() const { return *m_functions; }

private:
    static DWORD LoadLocked(const std::string& path, std::shared_ptr<Pkcs11Module>& out);
    Pkcs11Module(std::string path, void* library, CK_FUNCTION_LIST* functions, bool finalize)
        : m_path(std::move(path)), m_library(library), m_functions(functions), m_finalize(finalize)
    {}

    std::string m_path;
    void* m_library;
    CK_FUNCTION_LIST* m_functions;
    bool m_finalize;
};

// The CryptoAPI error that stands for a PKCS#11 result: the smart-card
// errors (SCARD_*) for PIN and card states, NTE_* for the rest.
DWORD Win32ErrorFromCkr(CK_RV rv);

}  // namespace vmplat::crypt
