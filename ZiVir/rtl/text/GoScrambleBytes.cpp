/*
 * Scrambles in two stages that each undo themselves: an XOR mask that depends on position, then
 * swapping every other byte with its mirror. Unscrambling runs the same two stages in the opposite
 * order.
 */
#include "ZiVir/rtl/text/GoScrambleBytes.h"

#include <cstdint>
#include <utility>

namespace {

void ApplyPositionMask(BYTE* data, unsigned length)
{
    for (unsigned i = 0; i < length; ++i) {
        const auto position = static_cast<BYTE>(i & 0xFFu);
        // Parity comes from the full position but the mask from its low byte only: position 3 gets
        // 252, position 258 gets 2.
        data[i] ^= (i % 2 == 0) ? position : static_cast<BYTE>(255 - position);
    }
}

void SwapEnds(BYTE* data, unsigned length)
{
    // Signed positions: the back one steps below 0 on short inputs.
    std::int64_t front = 0;
    std::int64_t back = static_cast<std::int64_t>(length) - 1;
    for (; back > front; front += 2, back -= 2) std::swap(data[front], data[back]);
}

}  // namespace

void ScrambleBytes(BYTE* data, unsigned length)
{
    if (!data || length == 0) return;
    ApplyPositionMask(data, length);
    SwapEnds(data, length);
}

void UnscrambleBytes(BYTE* data, unsigned length)
{
    if (!data || length == 0) return;
    SwapEnds(data, length);
    ApplyPositionMask(data, length);
}
