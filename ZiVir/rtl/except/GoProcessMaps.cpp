/*
 * Reads /proc/self/maps through a fixed buffer, parses each line into a GoMapping and hands it to
 * a visitor. GoForEachModule and GoFindMapping each pass their own visitor and a context struct
 * through the void pointer. The module walk holds one pending record, grows it over consecutive
 * mappings of one file, and flushes it when another mapping begins or the walk ends.
 */
#include "ZiVir/rtl/except/GoProcessMaps.h"

#include "ZiVir/rtl/text/GoCharClass.h"

#include <fcntl.h>
#include <link.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

// Room for the fixed fields of a line in front of its path.
constexpr int kLineSize = kGoMapPathSize + 128;

// Stops at the first character that is not a digit below base, such as '-' or ' '; with no digits
// the value is 0.
const char* ParseNumber(const char* p, int base, ULONGLONG* value)
{
    ULONGLONG read = 0;
    for (int digit; (digit = GoHexDigitValue(*p)) >= 0 && digit < base; ++p) {
        read = read * static_cast<ULONGLONG>(base) + static_cast<ULONGLONG>(digit);
    }
    *value = read;
    return p;
}

const char* SkipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// "start-end perms offset dev inode   path"
bool ParseLine(const char* line, GoMapping& mapping)
{
    // For '7f00-7f10 r-xp 00001000 08:01 42 /lib/x.so' this gives start 0x7f00, end 0x7f10, perms
    // 'r-xp', offset 0x1000 and inode 42; a false drops the line.
    const char* p = ParseNumber(line, 16, &mapping.start);
    if (*p++ != '-') return false;
    p = ParseNumber(p, 16, &mapping.end);
    if (*p++ != ' ') return false;
    for (int i = 0; i < 4; ++i) {
        if (*p == '\0') return false;
        mapping.perms[i] = *p++;
    }
    mapping.perms[4] = '\0';
    p = ParseNumber(SkipBlanks(p), 16, &mapping.offset);
    p = SkipBlanks(p);
    while (*p != '\0' && *p != ' ') ++p;  // the device
    p = ParseNumber(SkipBlanks(p), 10, &mapping.inode);
    // The path points into the caller's line buffer and stays valid only until the next line is
    // read.
    mapping.path = SkipBlanks(p);
    return mapping.end > mapping.start;
}

void CopyMapPath(char* out, const char* text, int size)
{
    int i = 0;
    for (; i < size - 1 && text[i] != '\0'; ++i) out[i] = text[i];
    out[i] = '\0';
}

// The image's entry point when the mapping starts with an ELF header; false
// for anything else. The header is read in place: the mapping is readable.
bool ReadElfEntry(const GoMapping& mapping, ULONGLONG* entryPoint)
{
    const ULONGLONG size = mapping.end - mapping.start;
    if (mapping.perms[0] != 'r' || size < sizeof(ElfW(Ehdr))) return false;
    ElfW(Ehdr) header;
    std::memcpy(&header, reinterpret_cast<const void*>(mapping.start), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return false;
    ULONGLONG bias = 0;
    if (header.e_type == ET_DYN) {
        // A position-independent image is loaded at its first segment's
        // address; its entry is relative to that.
        ULONGLONG firstVaddr = 0;
        // The program header table must fit inside this mapping and have the expected entry size;
        // otherwise firstVaddr stays 0 and the bias is the mapping's start.
        const ULONGLONG tableEnd = header.e_phoff + static_cast<ULONGLONG>(header.e_phnum) * header.e_phentsize;
        if (header.e_phentsize == sizeof(ElfW(Phdr)) && tableEnd <= size) {
            for (unsigned i = 0; i < header.e_phnum; ++i) {
                ElfW(Phdr) program;
                const char* entry = reinterpret_cast<const char*>(mapping.start) + header.e_phoff + i * sizeof program;
                std::memcpy(&program, entry, sizeof program);
                if (program.p_type == PT_LOAD) {
                    const ULONGLONG alignment = program.p_align > 0 ? program.p_align : 1;
                    firstVaddr = program.p_vaddr & ~(alignment - 1);
                    break;
                }
            }
        }
        // For example, a mapping start of 0x7f0000000000 with first vaddr 0 gives bias
        // 0x7f0000000000, so e_entry 0x1040 becomes 0x7f0000001040.
        bias = mapping.start - firstVaddr;
    }
    *entryPoint = header.e_entry != 0 ? header.e_entry + bias : 0;
    return true;
}

struct ModuleWalk {
    GoModuleVisitor visitor;
    void* context;
    GoModuleRecord pending;
    ULONGLONG pendingInode = 0;
    bool hasPending = false;
    bool stopped = false;

    bool Flush()
    {
        if (!hasPending) return true;
        hasPending = false;
        if (!visitor(pending, context)) stopped = true;
        return !stopped;
    }
};

bool VisitForModules(const GoMapping& mapping, void* context)
{
    auto& walk = *static_cast<ModuleWalk*>(context);
    // A following mapping with the same inode and path stretches the pending module to its end,
    // gaps included: base 0x1000 and a mapping ending at 0x5000 give size 0x4000.
    if (walk.hasPending && mapping.inode == walk.pendingInode && std::strcmp(mapping.path, walk.pending.path) == 0) {
        walk.pending.size = mapping.end - walk.pending.base;
        return true;
    }
    if (!walk.Flush()) return false;
    ULONGLONG entryPoint = 0;
    // Only a file mapping from offset 0 can hold an ELF header, so anonymous memory and later
    // pieces of a file are passed over.
    if (mapping.offset == 0 && mapping.path[0] == '/' && ReadElfEntry(mapping, &entryPoint)) {
        walk.pending.base = mapping.start;
        walk.pending.size = mapping.end - mapping.start;
        walk.pending.entryPoint = entryPoint;
        CopyMapPath(walk.pending.path, mapping.path, kGoMapPathSize);
        walk.pendingInode = mapping.inode;
        walk.hasPending = true;
    }
    return true;
}

struct AddressLookup {
    ULONGLONG address;
    ULONGLONG start = 0;
    ULONGLONG end = 0;
    bool found = false;
};

bool VisitForMappingBounds(const GoMapping& mapping, void* context)
{
    auto& lookup = *static_cast<AddressLookup*>(context);
    if (lookup.address >= mapping.start && lookup.address < mapping.end) {
        lookup.start = mapping.start;
        lookup.end = mapping.end;
        lookup.found = true;
        return false;
    }
    // Mappings come in address order, so once one starts above the address, no later one can hold
    // it.
    return mapping.start <= lookup.address;
}

}  // namespace

bool GoForEachMapping(GoMappingVisitor visitor, void* context)
{
    int fd;
    do {
        fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;

    char buffer[4096];
    char line[kLineSize];
    int length = 0;
    bool ok = true;
    bool visiting = true;
    while (visiting) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            ok = false;
            break;
        }
        if (count == 0) break;
        // length carries over between reads, so a line split across two reads is joined and parsed
        // only when its newline arrives.
        for (ssize_t i = 0; i < count && visiting; ++i) {
            if (buffer[i] != '\n') {
                // An overlong path is cut; the rest of its line is dropped.
                if (length < kLineSize - 1) line[length++] = buffer[i];
                continue;
            }
            line[length] = '\0';
            length = 0;
            GoMapping mapping;
            // An unparsable line is skipped; a visitor's false stops the walk, though ok stays
            // true.
            if (ParseLine(line, mapping) && !visitor(mapping, context)) visiting = false;
        }
    }
    close(fd);
    return ok;
}

bool GoForEachModule(GoModuleVisitor visitor, void* context)
{
    ModuleWalk walk{visitor, context, {}};
    const bool ok = GoForEachMapping(&VisitForModules, &walk);
    // The last module has no following mapping to flush it, so it is flushed here, unless the
    // visitor already stopped the walk.
    if (!walk.stopped) walk.Flush();
    return ok;
}

bool GoFindMapping(ULONGLONG address, ULONGLONG* start, ULONGLONG* end)
{
    AddressLookup lookup{address};
    // An unreadable list just leaves found false.
    GoForEachMapping(&VisitForMappingBounds, &lookup);
    if (!lookup.found) return false;
    *start = lookup.start;
    *end = lookup.end;
    return true;
}
