// The classes the stand-in agent serves, shared with the tests that talk to
// it. To serve another interface, add its class id here and an entry to the
// stand-in's class table.
#pragma once

#include "ZiVir/rtl/text/GoGuid.h"

// {6D3A8F12-2B4C-4E7D-9A01-B2C3D4E5F607}: the test interface. Its method
// "Echo" answers "Echo" with the request's "Echo" (or with "Size" bytes of
// text), after the stand-in's options have had their say.
inline constexpr GUID kStandInTestClass = {
    0x6D3A8F12u, 0x2B4Cu, 0x4E7Du, {0x9Au, 0x01u, 0xB2u, 0xC3u, 0xD4u, 0xE5u, 0xF6u, 0x07u}};
