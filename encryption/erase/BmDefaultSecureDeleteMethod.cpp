#include "encryption/erase/BmDefaultSecureDeleteMethod.h"

#include "encryption/erase/Bm_DoD_Erase.h"

IBmSecureDeleteMethod& BmDefaultSecureDeleteMethod()
{
    // Built at its first use, so that an erasure during another file's static
    // initialisation finds it.
    static CBm_DoD_Erase method(0);
    return method;
}
