// The set of files found unencrypted: a file is added while the access query
// it was given says it is not encrypted and dropped when it is found
// encrypted (or its state cannot be read). The program's own executable is never recorded, in
// whatever folder it lies. Paths are ordered by code unit, each once.
#pragma once

#include "VaultionproMobile/files/IFileHandler.h"
#include "VaultionproMobile/files/VmAccessQuery.h"

#include <set>
#include <string>
#include <utility>

class CVpmUnencryptedFileHolder : public IFileHandler {
public:
    explicit CVpmUnencryptedFileHolder(VmAccessQuery accessOf) : m_accessOf(std::move(accessOf)) {}

    bool HandleFile(const std::string& path) override;

    const std::set<std::string>& GetFiles() const { return m_files; }
    bool IsEmpty() const { return m_files.empty(); }
    void Clear() { m_files.clear(); }
    // The item was renamed: the file itself, or the files in the folder,
    // keep their places in the set under the new path.
    void Rename(const std::string& from, const std::string& to);

private:
    VmAccessQuery m_accessOf;
    std::set<std::string> m_files;
};

// Whether the file name is the program's executable: "VAULTIONMOBILE.EXE" in
// any case, or the name of the running program's own file.
bool VmIsProgramExecutableName(const std::string& name);
