// The process's memory mappings as /proc/self/maps lists them, and the loaded
// ELF images (modules) among them. Everything here only reads the file with
// open/read and the images' headers in memory, takes no lock and allocates
// nothing, so the report of a fault that ends the process can use it inside
// the signal handler.
#pragma once

#include "platform/WinTypes.h"

#include <climits>

constexpr int kGoMapPathSize = PATH_MAX;

struct GoMapping {
    ULONGLONG start = 0;
    ULONGLONG end = 0;
    ULONGLONG offset = 0;
    ULONGLONG inode = 0;
    char perms[5] = {};
    const char* path = "";  // valid during the visit only; empty for anonymous memory
};

// One loaded image: the range from its first mapping to the end of the last
// consecutive mapping of the same file.
struct GoModuleRecord {
    ULONGLONG base = 0;
    ULONGLONG size = 0;
    ULONGLONG entryPoint = 0;  // 0 when the image declares none
    char path[kGoMapPathSize] = {};
};

// A visitor returns false to stop the walk.
using GoMappingVisitor = bool (*)(const GoMapping& mapping, void* context);
using GoModuleVisitor = bool (*)(const GoModuleRecord& module, void* context);

// Visits every mapping in address order; false when the list cannot be read.
bool GoForEachMapping(GoMappingVisitor visitor, void* context);
// Visits every ELF image mapped from a file, in address order; false when the
// list cannot be read.
bool GoForEachModule(GoModuleVisitor visitor, void* context);
// The mapping that holds the address; false when none does.
bool GoFindMapping(ULONGLONG address, ULONGLONG* start, ULONGLONG* end);
