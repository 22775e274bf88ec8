// Crash reports. A fault caught in a guarded region is reported from its
// catch handler (GoReportException hands it to GoWriteCrashReport, once the
// program's start-up has run GoInstallCrashReport): the XML
// exception report is appended to the dated debug log and, when the logger
// shows DEBUG messages, one line names the handler's file and line. A fault
// outside any guarded region gets the same report from the signal handler
// before the process ends (see GoFatalCrashReport.h).
//
// No memory image is ever written: a dump would carry keys and passwords
// onto the device, so the minidump step always reports failure and every
// report is the XML one.
#pragma once

#include "platform/WinTypes.h"

// The report of a caught fault; returns 0 whatever happens. A fault while the
// report is written is caught and dropped.
HRESULT GoWriteCrashReport(EXCEPTION_POINTERS* pointers, const char* file, int line);

// Writes no dump: HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), and no file.
HRESULT GoWriteMinidump(EXCEPTION_POINTERS* pointers);

// Readies the process for crash reports: registers GoWriteCrashReport as the
// writer of caught faults' reports (GoSetExceptionReportHook), installs the
// fatal-fault report (once) and prepares it. Run once by the program's
// start-up, after GoInstallSeTranslator.
void GoInstallCrashReport();
// Takes up changed debug-log settings (folder, file name, instance) for the
// report of a fault that ends the process. Run after the settings change:
// the logger's start is the usual place.
void GoPrepareCrashReport();
