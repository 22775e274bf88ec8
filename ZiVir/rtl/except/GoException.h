// The library's exception types and the fault translator. Exceptions never
// leave the library: every entry point catches them and returns a result code.
//
// A guarded region is written as
//     try {
//         CGoFaultGuard guard;
//         ...work...
//     } catch (CGoStructuredException& e) {
//         e.Report(__FILE__, __LINE__);
//         return E_FAIL;
//     }
// on a thread that called GoInstallSeTranslator.
#pragma once

#include "ZiVir/rtl/text/GoString.h"
#include "platform/FaultHandler.h"
#include "platform/WinTypes.h"

#include <stdexcept>
#include <string>

class CGoException {
public:
    CGoException() = default;
    CGoException(HRESULT code, const char* message) : m_code(code), m_message(message ? message : "") {}
    CGoException(HRESULT code, const std::string& message) : m_code(code), m_message(message) {}
    CGoException(const CGoException&) = default;
    CGoException& operator=(const CGoException&) = default;

    HRESULT GetCode() const { return m_code; }
    CGoString GetMessage() const { return m_message; }

private:
    HRESULT m_code = 0;
    CGoString m_message;
};

class CGoStructuredException {
public:
    CGoStructuredException() = default;
    CGoStructuredException(DWORD code, EXCEPTION_POINTERS* pointers) : m_code(code), m_pointers(pointers) {}
    CGoStructuredException(const CGoStructuredException&) = default;
    CGoStructuredException& operator=(const CGoStructuredException&) = default;

    DWORD GetCode() const { return m_code; }
    EXCEPTION_POINTERS* GetPointers() const { return m_pointers; }

    // Hands the fault with the handler's file and line to GoReportException.
    HRESULT Report(const char* file, int line) const;

private:
    DWORD m_code = 0;
    EXCEPTION_POINTERS* m_pointers = nullptr;
};

class GoThreadLocalException : public std::runtime_error {
public:
    explicit GoThreadLocalException(const char* message) : std::runtime_error(message ? message : "") {}
    GoThreadLocalException(const GoThreadLocalException&) = default;
    ~GoThreadLocalException() override;
};

// Marks the extent of a guarded region on the calling thread.
using CGoFaultGuard = vmplat::FaultGuard;

// Installs the translator on the calling thread (and the process-wide fault
// handler the first time) and remembers the thread's stack, which bounds the
// walk of a later fault; returns 0.
int GoInstallSeTranslator();

// Throws CGoStructuredException for the fault; never returns.
[[noreturn]] void GoSeTranslator(DWORD code, EXCEPTION_POINTERS* pointers);

// What writes the crash report of a caught fault. The library has no writer of
// its own: the program's start-up registers the crash report here
// (GoInstallCrashReport, a library above this one), and tests set their own.
using GoExceptionReportHook = HRESULT (*)(EXCEPTION_POINTERS* pointers, const char* file, int line);
// Sets the writer (null: none) and returns the one it replaced.
GoExceptionReportHook GoSetExceptionReportHook(GoExceptionReportHook hook);
// Hands the fault to the registered writer and returns its result; without a
// writer no report is written and the result is 0.
HRESULT GoReportException(EXCEPTION_POINTERS* pointers, const char* file, int line);
