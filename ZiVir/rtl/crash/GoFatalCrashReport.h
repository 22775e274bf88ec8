// The crash report of a fault that ends the process, written from inside the
// signal handler: the same XML exception report as a caught fault gets, made
// with async-signal-safe calls only. What it needs that is not safe to find
// out there (the debug-log folder, opened; the file name; the executable;
// the instance name; the local time's offset) is worked out beforehand by
// GoPrepareFatalCrashReport.
#pragma once

#include "ZiVir/rtl/crash/GoCrashXmlWriter.h"
#include "ZiVir/rtl/except/GoStackWalk.h"
#include "platform/WinTypes.h"

// The circumstances of a report as plain values.
struct GoCrashReportFacts {
    LONG timeSeconds = 0;  // since local midnight
    LONG dayNumber = 0;    // Julian day number of the local date
    const char* executablePath = "";
    DWORD threadId = 0;
    const char* instanceName = "";
};

// Writes the whole report document: the circumstances, the modules loaded
// now, the exception record and the frames.
void GoEmitExceptionReport(CGoCrashXmlWriter& xml, const GoCrashReportFacts& facts, const EXCEPTION_RECORD* record,
                           const GoRawFrame* frames, int frameCount);

// Reads the process profile and the clock and opens the debug-log folder for
// the fatal report. Ordinary code; run again whenever the settings may have
// changed. While a fatal report is being written with the settings of an
// earlier preparation, one that would overwrite them changes nothing.
void GoPrepareFatalCrashReport();

// The fatal-fault hook: appends the report to the dated debug log (when the
// preparation found a folder), then calls the hook it replaced.
void GoFatalCrashReport(DWORD code, EXCEPTION_POINTERS* pointers);
// Makes GoFatalCrashReport the process's fatal-fault hook (once).
void GoInstallFatalCrashReport();
