// Where the program makes a new item on a device (a copy's file or folder,
// a rename's new name), it first asks whether the device takes the name.
// Real devices answer for themselves when the item is made (FAT and exFAT
// refuse : ? * " < > | \ in names, exFAT's FUSE driver with ENOENT, the
// kernel's drivers with EINVAL), so without a rule nothing is refused here;
// a test sets a rule to stand in for such a file system where none can be
// mounted.
#pragma once

#include <functional>
#include <string>

// The errno a refusing device gives for a name, or 0 when it takes it.
using VmDeviceNameRule = std::function<int(const std::string& name)>;

// An empty function removes the rule.
void VmSetDeviceNameRuleForTest(VmDeviceNameRule rule);

// The errno the rule gives for making the item at the path, 0 when the
// device takes its name.
int VmDeviceRefusesName(const std::string& path);

// Makes a new folder at the path (mode 0777 less the umask): 0, or the errno
// with the last error set from it, ERROR_INVALID_NAME for a name the device
// refuses (vmplat::Win32ErrorFromCreateErrno).
int VmMakeNewFolder(const std::string& path);
