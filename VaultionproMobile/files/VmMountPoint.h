// A path's drive: the mount point that holds it, as the mount table says.
#pragma once

#include <string>

// Empty when the path's volume cannot be found.
std::string VmMountPointOf(const std::string& path);
