// The kind of a key: stored in one byte in file access entries and key
// identifiers, in 32 bits in key transport entries and key objects. Kind 0
// and kinds above 6 are no kinds.
#pragma once

#include "platform/WinTypes.h"

enum VmKeyKind : DWORD {
    VM_KEY_KIND_NONE = 0,
    VM_KEY_KIND_COMMON = 1,
    VM_KEY_KIND_MASTER = 2,
    VM_KEY_KIND_INDIVIDUAL = 3,
    VM_KEY_KIND_MOBILE = 4,  // derived from the password
    VM_KEY_KIND_GROUP = 5,
    VM_KEY_KIND_SESSION = 6,
};
