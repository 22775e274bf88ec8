// The time of an ASN.1 UTCTime or GeneralizedTime as seconds since 1970.
#pragma once

#include "platform/WinTypes.h"

#include <openssl/asn1.h>

// UTCTime years below 70 are 20xx, others 19xx. A trailing "Z" is UTC;
// anything else local time. False for no time or fewer than six numbers.
bool GoASN1TimeToTime64(const ASN1_TIME* time, LONGLONG* value);
