// The sequence numbers in the low half of request ids, sink cookies and
// context cookies: they run from 1 to 0xFFFD and start again, so a low half
// is never 0 or 0xFFFE. The caller holds the lock that guards the sequence.
#pragma once

#include "platform/WinTypes.h"

constexpr DWORD kGoXmlRpcSequenceEnd = 0xFFFE;

// The sequence's value, which it then moves past.
inline DWORD GoTakeXmlRpcSequence(DWORD& sequence)
{
    const DWORD value = sequence++;
    if (sequence >= kGoXmlRpcSequenceEnd) sequence = 1;
    return value;
}
