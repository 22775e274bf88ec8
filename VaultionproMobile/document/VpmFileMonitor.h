// The document's set of watched folders. Nothing fills or reads it: the file
// list is refreshed by the program's own operations, not by watching the
// file system. Its one operation opens a folder for listing and lets it go
// again, keeping neither the folder nor the handle.
#pragma once

#include <set>
#include <string>

class CVpmFileMonitor {
public:
    CVpmFileMonitor();
    ~CVpmFileMonitor();
    CVpmFileMonitor(const CVpmFileMonitor&) = delete;
    CVpmFileMonitor& operator=(const CVpmFileMonitor&) = delete;

    // Always false; the folder is not added.
    bool AddFolder(const std::string& folder);

    const std::set<std::string>& GetFolders() const { return m_folders; }

private:
    std::set<std::string> m_folders;
};
