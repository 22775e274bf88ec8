/*
 * Maps suite-module bit values to display names and short codes through one table searched by
 * exact value, and builds a comma-separated list of codes for a bit mask.
 */
#include "common/PvSuiteModules.h"

namespace {

struct SuiteModule {
    unsigned bit;
    const char* name;
    const char* code;
};

constexpr SuiteModule kModules[] = {
    {0x0001, "Device Control", "DC"},
    {0x0002, "File Encryption", "ENC"},
    {0x0004, "Application Control", "AC"},
    {0x0010, "Content Filter", "CF"},
    {0x0020, "Audit", "AUD"},
    {0x0040, "Mobile Encryption", "M ENC"},
    {0x0080, "Secure Erase", "ERASE"},
    {0x0100, "Disk Encryption", "DISK"},
    {0x0200, "Wireless Filter", "WLAN"},
    {0x0400, "Antivirus", "AV"},
    {0x0800, "Cloud Storage", "CLOUD"},
    {0x1000, "Mobile Device Management", "MDM"},
};

const SuiteModule* FindModule(unsigned module)
{
    for (const SuiteModule& known : kModules) {
        // Only an exact single value matches; a combined value such as 0x0003 finds nothing and
        // gets the fallback.
        if (known.bit == module) return &known;
    }
    return nullptr;
}

constexpr unsigned kModule16 = 0x10;
constexpr unsigned kLastCodedBit = 0x8000;

}  // namespace

const char* GetSuiteModuleName(unsigned module)
{
    const SuiteModule* found = FindModule(module);
    return found != nullptr ? found->name : "Unknown";
}

const char* GetSuiteModuleShortCode(unsigned module)
{
    const SuiteModule* found = FindModule(module);
    return found != nullptr ? found->code : "Unk";
}

BOOL IsSuiteModule16(int module) { return static_cast<unsigned>(module) == kModule16 ? TRUE : FALSE; }

std::string GetSuiteModuleShortCodes(unsigned modules)
{
    std::string codes;
    // Walks the sixteen low bits in rising order and ignores higher bits. A set bit with no table
    // row, such as 0x0008, adds "Unk", so 0x0009 gives "DC,Unk".
    for (unsigned bit = 1; bit <= kLastCodedBit; bit <<= 1) {
        if ((modules & bit) == 0) continue;
        if (!codes.empty()) codes += ',';
        codes += GetSuiteModuleShortCode(bit);
    }
    return codes;
}
