// The crash handlers that start-up installs first of all, on the user
// interface thread:
// - the runtime library's fault translator and crash report;
// - for a fault that ends the process, a line "UNHANDLED EXCEPTION ON THREAD
//   0x<id>" in the log (preceded by the stack-overflow line when the fault
//   is one), then the crash report;
// - a failed allocation is logged and reported to its caller as
//   std::bad_alloc, the only thing C++ lets a new handler do;
// - a pure virtual call and std::terminate (where an exception escaped that
//   nothing may let through) are logged and end the process with a crash
//   report.
// This system has no handler for invalid parameters of the C library: it
// reports such errors through return values and errno.
#pragma once

#include "platform/WinTypes.h"

void VmInstallCrashHandlers();

// The fault hook of a fault that ends the process; async-signal-safe.
void TopLevelExceptionFilter(DWORD code, EXCEPTION_POINTERS* pointers);

// True when the fault looks like a stack overflow: an access close below the
// stack pointer (into the guard page).
bool VmIsStackOverflowFault(const EXCEPTION_POINTERS* pointers);
