// What the tests of copied folders share: items made in a folder "Decrypt
// to" made, as its copy makes them.
#pragma once

#include "VaultionproMobile/files/VmCreatedTree.h"
#include "VaultionproMobile/files/VmOwnChange.h"

#include <string>

namespace apptest {

// Makes the item at the path inside the tree, a folder where the path ends
// in "/", else a file holding the text, as a change of the program's own in
// its folder, and remembers it; false when it could not be made.
bool MakeInTree(CVmCreatedTree& tree, const std::string& path, const std::string& text = "in clear");
// Tells the change that the program's own write left the file at the path
// as it is now, as the engine tells what its translation left.
void WriteLeftAsItIs(const CVmOwnChange& change, const std::string& path);

}  // namespace apptest
