// Log lines of the key layer and the engines: message lines in category 0
// ("GENERAL"), errors in any category. The text is built only
// when the line would be written. Codes follow "0x" in lower-case
// hexadecimal without leading zeros:
//
//     VmLogError("CVmKey::Initialize() - password - failed to import RSA key : 0x", VmHex(hr));
#pragma once

#include "ZiVir/rtl/log/GoLogText.h"

#include <cstdint>
#include <ostream>
#include <utility>

// The digits of a code or number in hexadecimal, e.g. 80230116.
struct VmHex {
    template <typename T>
    explicit VmHex(T number) : value(static_cast<std::uint32_t>(number))
    {}
    std::uint32_t value;
};

inline std::ostream& operator<<(std::ostream& stream, VmHex hex)
{
    const std::ios_base::fmtflags flags = stream.flags();
    stream << std::hex << std::nouppercase << hex.value;
    stream.flags(flags);
    return stream;
}

// The elements of a list joined by ", ", e.g. 1024, 2048, 4096.
template <typename List>
struct VmList {
    explicit VmList(const List& list) : items(list) {}
    const List& items;
};

template <typename List>
std::ostream& operator<<(std::ostream& stream, const VmList<List>& list)
{
    const char* separator = "";
    for (const auto& item : list.items) {
        stream << separator << item;
        separator = ", ";
    }
    return stream;
}

constexpr int kVmLogCategory = GoLogCategoryGeneral;

template <typename... Pieces>
void VmLogMessage(Pieces&&... pieces)
{
    GoLogMessageText(kVmLogCategory, std::forward<Pieces>(pieces)...);
}

template <typename... Pieces>
void VmLogError(Pieces&&... pieces)
{
    GoLogErrorText(std::forward<Pieces>(pieces)...);
}
