// The program's embedded resources, as the TLS set-up may ask for them (a
// certificate or key carried in the program). The transport cannot reach the
// application's resources itself, so the application registers a loader at
// start-up; without one every look-up finds nothing.
#pragma once

#include "platform/WinTypes.h"

#include <vector>

// Fills the bytes of resource number id of the given type; false when the
// program carries no such resource.
using GoResourceDataLoader = bool (*)(UINT id, const char* type, std::vector<BYTE>& data);

// Registers the loader (null removes it).
void GoSetResourceDataLoader(GoResourceDataLoader loader);

// The resource's bytes, or null when there is no loader, no such resource or
// it is empty. Like a module's resources, the bytes stay valid for the life
// of the process: each resource is loaded once and kept.
const BYTE* GoLoadResourceData(UINT id, const char* type, DWORD* size);
