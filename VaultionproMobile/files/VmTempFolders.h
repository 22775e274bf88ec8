// The folders temporary decrypted copies go into. They hold readable copies
// of encrypted files, so they are the user's alone: a folder of the run's own
// made with mkdtemp (mode 0700) in the user's temporary folder, or, where the
// deployment asks for copies on the device, "VM_Temp" at the mount point of
// the device, made with mode 0700 and used only while it is a real folder of
// the user's (never a link). The copies themselves are made with mode 0600.
#pragma once

#include <string>
#include <vector>

// The user's temporary folder: $TMPDIR, else /tmp; no trailing separator.
std::string VmUserTempFolder();

// The run's private folder in the user's temporary folder, named
// "VaultionMobile-<process id>-XXXXXX" so that a later run can tell that the
// run which made it is gone.
class CVmPrivateTempFolder {
public:
    CVmPrivateTempFolder() = default;
    // Removes the folder when nothing is left in it.
    ~CVmPrivateTempFolder();
    CVmPrivateTempFolder(const CVmPrivateTempFolder&) = delete;
    CVmPrivateTempFolder& operator=(const CVmPrivateTempFolder&) = delete;

    // The folder, made on first use; empty, with the last error, when it
    // cannot be made.
    const std::string& Get();

private:
    std::string m_path;
};

// "VM_Temp" at the mount point holding the file; empty, with the last error,
// when it cannot be made or is not a folder of the user's own.
std::string VmDeviceTempFolder(const std::string& filePath);

// The private folders of this user's runs that are no longer running (a run
// ended by a signal or a power cut leaves its copies behind). Only real
// folders of the user's own whose process is gone; this run's never.
std::vector<std::string> VmFindOrphanedTempFolders();
