/*
 * Holds one optional name rule for the whole process behind a mutex and consults it before a
 * folder is made.
 */
#include "VaultionproMobile/files/VmDeviceNameRule.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "platform/GoStdMutex.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinError.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace {

// Set on the user-interface thread, read by the file job's worker.
CGoStdMutex g_nameRuleLock;
VmDeviceNameRule g_nameRule GUARDED_BY(g_nameRuleLock);

}  // namespace

void VmSetDeviceNameRuleForTest(VmDeviceNameRule rule)
{
    CGoScopedLock lock(g_nameRuleLock);
    g_nameRule = std::move(rule);
}

int VmDeviceRefusesName(const std::string& path)
{
    VmDeviceNameRule rule;
    {
        CGoScopedLock lock(g_nameRuleLock);
        // The rule is copied under the lock and called outside it, so a rule that blocks, or one
        // that sets a new rule, does not hold the lock.
        rule = g_nameRule;
    }
    return rule ? rule(VmFileNameOf(path)) : 0;
}

int VmMakeNewFolder(const std::string& path)
{
    int error = VmDeviceRefusesName(path);
    if (error == 0 && ::mkdir(path.c_str(), 0777) == 0) return 0;
    // A refused name keeps the rule's errno and mkdir is never tried.
    if (error == 0) error = errno;
    SetLastError(vmplat::Win32ErrorFromCreateErrno(error, path));
    return error;
}
