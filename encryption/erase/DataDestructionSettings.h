// The secure-erase settings of the user who runs the program: whether secure
// erase is on, which erase methods the machine allows and which one the user
// chose (one bit each of 1, 2, 4, 8 and 16; which method a bit stands for is
// left to whoever acts on the settings), the language of its texts, and the
// places that must never be erased.
//
// The machine's values, "State" and "AvailableMethods", are kept per user
// under HKEY_LOCAL_MACHINE "SOFTWARE\Quillmere\DataDestruction\<user>", where
// <user> is the user's GUID in the directory when the directory client is
// present, else the SID text of the process's user. The user's choice is
// "CurrentMethod" under HKEY_CURRENT_USER "SOFTWARE\Quillmere\DataDestruction",
// the language the agent's "Language" setting. A value that is missing or not
// a 32-bit number leaves its field as it was.
//
// The protected places stand for Windows' system, program and start-menu
// folders: /usr, /etc, /opt and the XDG application folders of the user and
// of the system, and the file system's root.
//
// One process-wide record serves the free functions below. Nothing here is
// guarded against use from two threads at once.
#pragma once

#include "platform/WinTypes.h"

#include <string>
#include <vector>

class DataDestructionSettings {
public:
    std::vector<std::wstring> protectedFolders;
    std::wstring systemDriveRoot;
    DWORD state = 0;
    DWORD currentMethod = 0;
    DWORD availableMethods = 0xFFFFFFFF;
    LANGID language = 0;

    // Fills the protected places, takes the user's default language (from
    // the locale) until the registry names another, and reads the registry.
    void Load();
    void ReadRegistry();

    bool IsEnabled() const { return state != 0; }
    // True for the system drive's root and for any path that begins with a
    // protected folder, both ignoring case. No separator is asked for after
    // the folder, so "/usrlocal" is protected too.
    bool IsProtectedPath(const std::wstring& path) const;
    // The chosen method when the machine allows it, else the lowest method
    // the machine allows, else 0.
    DWORD GetCurrentMethod() const;
    LANGID GetLanguage() const { return language; }
};

// The same operations on the process-wide record.
void LoadDataDestructionSettings();
void ReadDataDestructionRegistry();
bool IsDataDestructionEnabled();
bool IsDataDestructionProtectedPath(const std::wstring& path);
DWORD GetDataDestructionMethod();
LANGID GetDataDestructionLanguage();
