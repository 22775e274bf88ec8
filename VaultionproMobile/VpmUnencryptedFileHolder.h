// The set of files found unencrypted: a file is added while the manager says
// it is not encrypted and dropped when it is found encrypted (or its state
// cannot be read). The program's own executable is never recorded, in
// whatever folder it lies. Paths are ordered by code unit, each once.
#pragma once

#include "VaultionproMobile/IFileHandler.h"

#include <set>
#include <string>

class CVpmUnencryptedFileHolder : public IFileHandler {
public:
    bool HandleFile(const std::wstring& path) override;

    const std::set<std::wstring>& GetFiles() const { return m_files; }
    bool IsEmpty() const { return m_files.empty(); }
    void Clear() { m_files.clear(); }

private:
    std::set<std::wstring> m_files;
};

// Whether the file name is the program's executable: "VAULTIONMOBILE.EXE" in
// any case, or the name of the running program's own file.
bool VmIsProgramExecutableName(const std::string& name);
