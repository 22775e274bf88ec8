// The program's entry point. The window, the login and the file list are not
// here yet: for now the program only says what it is.
#include "ZiVir/rtl/GoException.h"
#include "ZiVir/rtl/GoString.h"
#include "ZiVir/rtl/crash/GoCrashReport.h"

#include <cstdio>

int main()
{
    GoInstallSeTranslator();
    // The runtime library writes crash reports only through the writer
    // registered here.
    GoInstallCrashReport();
    CGoString banner;
    banner.Format("Vaultion Mobile %s - portable encryption client for removable storage\n", VM_VERSION);
    std::fputs(banner.c_str(), stdout);
    return 0;
}
