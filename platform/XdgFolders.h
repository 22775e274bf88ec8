// The user's home and the XDG base folders, which stand
// in for Windows' known folders of the user and of the machine (the
// application data and the start menus, where programs leave their
// launchers). A variable that holds a relative path is ignored, as desktops
// do. Folders are UTF-8 paths without a final separator.
#pragma once

#include <string>
#include <vector>

namespace vmplat {

// $HOME when it is an absolute path, else the home of the account the
// process runs as; empty when neither is known.
std::string GetHomeFolder();

// $XDG_CONFIG_HOME, else the home's ".config"; empty without a home.
std::string GetXdgConfigHome();
// $XDG_DATA_HOME, else the home's ".local/share"; empty without a home.
std::string GetXdgDataHome();
// The entries of $XDG_DATA_DIRS in their order, else "/usr/local/share" and
// "/usr/share".
std::vector<std::string> GetXdgDataDirs();

}  // namespace vmplat
