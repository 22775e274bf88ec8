// The program's own executable file, in place of GetModuleFileName with no
// module. /proc/self/exe names the file the kernel started, which is the
// dynamic loader when the program is started through it ("ld.so ./program",
// the way to run a program from a medium without execute bits), so the file
// is found from the main program's own mapping instead.
#pragma once

#include <string>

namespace vmplat {

// The absolute path of the main program's file; empty when it cannot be
// read. Found once per process.
const std::string& GetProgramFile();

// The folder holding the program's file, without a final separator; empty
// when the file is unknown.
std::string GetProgramFolder();

}  // namespace vmplat
