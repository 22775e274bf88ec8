/*
 * Gathers the run's start facts into one function-local record and writes them as the log file's
 * header. WriteLogFileHeader only reads the record, so it shows what CollectStartInfo last stored.
 * Each time the header is written, the signal log is reopened on the logger's current file. The
 * stream's format flags are restored after the hexadecimal fields.
 */
#include "VaultionproMobile/system/AppStartInfo.h"

#include "VaultionproMobile/system/VmSignalLog.h"
#include "ZiVir/rtl/log/GoLogger.h"

#include <time.h>

#include <ios>

namespace {

// This is the width of the '=' rules that open and close the header.
constexpr int kRuleWidth = 69;
// The processor architecture number of 64-bit x86.
constexpr WORD kArchitectureAmd64 = 9;

// Each line is flushed so that it reaches the file at once.
std::ostream& EndLine(std::ostream& stream) { return stream << '\n' << std::flush; }

long long SecondsSinceBoot()
{
    timespec now{};
    // CLOCK_BOOTTIME counts time spent suspended as well. The function returns 0 when the clock
    // cannot be read.
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return 0;
    return static_cast<long long>(now.tv_sec);
}

}  // namespace

AppStartInfo& GetAppStartInfo()
{
    static AppStartInfo info;
    return info;
}

const char* VmProgramVersion() { return VM_VERSION; }

void CollectStartInfo()
{
    AppStartInfo& info = GetAppStartInfo();
    std::string name = GoGetComputerName();
    // An empty host name leaves the previous value in place.
    if (!name.empty()) info.computerName = name;
    GoGetOsVersionInfo(info.osVersion);
    info.startTime = GoLogNow();
}

std::ostream& WriteLogFileHeader(std::ostream& stream)
{
    // The logger has just opened its file: the lines written from inside a
    // signal follow it there, whichever name it had to take.
    if (CGoLoggerPtr logger = GoGetLogger()) VmOpenSignalLog(logger->GetFileName());

    const AppStartInfo& info = GetAppStartInfo();
    const GoOsVersionInfo& os = info.osVersion;
    // The flags are saved because std::hex stays set on the stream; they are restored before
    // returning.
    const std::ios_base::fmtflags flags = stream.flags();

    stream << std::string(kRuleWidth, '=');
    EndLine(stream);
    stream << " VaultionPro Mobile: " << VmProgramVersion() << "   started " << info.startTime.day << '/'
           << info.startTime.month << '/' << info.startTime.year;
    // A file opened on a later day than the start gets " (continue)". For example, a run started
    // on the 3rd whose file opens on the 4th compares 4 with 3.
    if (GoLogNow().day != info.startTime.day) stream << " (continue)";
    stream << "...";
    EndLine(stream);
    stream << "   Machine name  : " << info.computerName;
    EndLine(stream);

    SYSTEM_INFO system;
    QueryNativeSystemInfo(&system);
    stream << "   OS Version    : " << os.majorVersion << '.' << os.minorVersion << '.' << os.buildNumber << " sp "
           << os.servicePackMajor;
    if (system.wProcessorArchitecture == kArchitectureAmd64) stream << " x64";
    if (IsWow64()) stream << " (running on WOW64)";
    // The cast prints the product type as a number even if its type is character-sized. The mask
    // then prints in hexadecimal too, and std::dec switches back for the seconds since boot.
    stream << " product " << std::hex << static_cast<unsigned>(os.productType) << "h suite " << os.suiteMask
           << "h, works " << std::dec << SecondsSinceBoot() << " sec";
    EndLine(stream);
    stream << std::string(kRuleWidth, '=');
    stream.flags(flags);
    return stream;
}

// Returns the stream untouched.
std::ostream& EmptyLogPrefix(std::ostream& stream) { return stream; }
