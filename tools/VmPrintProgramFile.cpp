// Prints the program's own file as the platform layer finds it, so a test can
// start this program directly and through the dynamic loader and compare.
#include "platform/ProgramFile.h"

#include <cstdio>

int main()
{
    std::printf("%s\n", vmplat::GetProgramFile().c_str());
    return vmplat::GetProgramFile().empty() ? 1 : 0;
}
