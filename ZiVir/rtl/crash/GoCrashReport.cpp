/*
 * Writes the report of a caught fault. GoWriteCrashReport first tries a minidump, which always
 * fails here, so the XML exception report goes into today's dated debug log. It then refreshes the
 * fatal-fault report's settings and logs one line pointing at the debug log. The work of each step
 * runs inside its own try block, so a fault or exception in one step is dropped and the next step
 * still runs. GoInstallCrashReport registers that writer as the hook, then installs and prepares
 * the fatal report.
 */
#include "ZiVir/rtl/crash/GoCrashReport.h"

#include "ZiVir/rtl/crash/GoDebugLogFile.h"
#include "ZiVir/rtl/crash/GoDebugLogPath.h"
#include "ZiVir/rtl/crash/GoExceptionReport.h"
#include "ZiVir/rtl/crash/GoFatalCrashReport.h"
#include "ZiVir/rtl/except/GoException.h"
#include "ZiVir/rtl/log/GoLogger.h"
#include "ZiVir/rtl/xml/GoStringStream.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/rtl/xml/GoXmlParser.h"

#include <exception>
#include <sstream>

namespace {

void WriteXmlReport(const EXCEPTION_POINTERS* pointers)
{
    try {
        CGoFaultGuard guard;
        CGoExceptionReport report;
        report.SetException(pointers);
        CGoXmlDocument document;
        document.GetHeader()->Text().Assign("exception");
        report.WriteXml(document.GetBody());
        CGoStringStream text;
        CGoXmlParser parser;
        // The document is rendered into a string stream first, so a rendering failure returns
        // before any log file is opened or locked.
        if (FAILED(parser.WriteXmlDocument(document, &text, true))) return;

        CGoDebugLogFile log;
        // GoGetDebugLogPath(false, nullptr) gives the profile's file name or Debug.log; the dated
        // form adds _yyyymmdd, so all reports of one day go into one file.
        if (log.Open(GoMakeDatedFileNameToday(GoGetDebugLogPath(false, nullptr)).c_str())) {
            log.WriteLines(text);
            log.Close();
        }
    } catch (CGoStructuredException&) {
        // A fault inside the report: the report is lost, the caller goes on.
    } catch (const CGoException&) {
    } catch (const std::exception&) {
    }
}

// Holds the logger's lock, so the line cannot come between another's.
class LoggerLock {
public:
    explicit LoggerLock(CGoLogger& logger) : m_logger(logger) { m_logger.Lock(); }
    ~LoggerLock() { m_logger.Unlock(); }
    LoggerLock(const LoggerLock&) = delete;
    LoggerLock& operator=(const LoggerLock&) = delete;

private:
    CGoLogger& m_logger;
};

void WriteLogLine(const char* file, int line)
{
    const CGoLoggerPtr logger = GoGetLogger();
    if (!logger) return;
    // The lock is taken outside the try block and released when the function returns, whether or
    // not the guarded block threw.
    LoggerLock lock(*logger);
    try {
        CGoFaultGuard guard;
        if (logger->IsEnabled(GoLogLevelMessage, GoLogCategoryDebug)) {
            std::ostringstream text;
            text << "Exception[" << (file != nullptr ? file : "") << ", line: " << line
                 << "]. See debug log for details";
            logger->LogMessage(GoLogCategoryDebug, text.str());
        }
    } catch (CGoStructuredException&) {
    } catch (const std::exception&) {
    }
}

void PrepareFatalReport()
{
    try {
        CGoFaultGuard guard;
        GoPrepareFatalCrashReport();
    } catch (CGoStructuredException&) {
    } catch (const std::exception&) {
    }
}

}  // namespace

HRESULT GoWriteCrashReport(EXCEPTION_POINTERS* pointers, const char* file, int line)
{
    // GoWriteMinidump below always returns a failure, so the XML report is always written.
    if (FAILED(GoWriteMinidump(pointers))) WriteXmlReport(pointers);
    // A good moment to take up changed settings for a later fatal fault.
    PrepareFatalReport();
    WriteLogLine(file, line);
    return S_OK;
}

HRESULT GoWriteMinidump(EXCEPTION_POINTERS*) { return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED); }

void GoInstallCrashReport()
{
    GoSetExceptionReportHook(&GoWriteCrashReport);
    GoInstallFatalCrashReport();
    PrepareFatalReport();
}

void GoPrepareCrashReport() { PrepareFatalReport(); }
