// A GUID whose bytes are 00 01 02 ... 0F in memory order, so its text forms
// show the byte order of each field.
#pragma once

#include "ZiVir/rtl/text/GoGuid.h"

namespace vmtest {

inline GUID CountingGuid()
{
    GUID guid;
    guid.Data1 = 0x03020100;
    guid.Data2 = 0x0504;
    guid.Data3 = 0x0706;
    for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<BYTE>(8 + i);
    return guid;
}

}  // namespace vmtest
