/*
 * The constructor records each member in a 256-entry lookup and a short list. Find compares
 * 16-byte blocks against every listed byte using vector compares and stops at the first block with
 * a hit. A byte-by-byte scan with the lookup then finds the exact position, and it also covers the
 * last fewer-than-16 bytes.
 */
#include "ZiVir/rtl/xml/GoXmlByteSet.h"

#include <cstring>
#include <stdexcept>

namespace {

using Block = std::uint8_t __attribute__((vector_size(16)));
using Mask = std::int8_t __attribute__((vector_size(16)));  // what comparing blocks gives

}  // namespace

CGoXmlByteSet::CGoXmlByteSet(const char* members, bool withZero)
{
    int& count = m_count;
    const auto add = [&](std::uint8_t byte) {
        if (m_member[byte]) {
            return;
        }
        // Duplicates return above, so only distinct bytes count toward the limit.
        if (count == kMaxMembers) {
            throw std::logic_error("CGoXmlByteSet: too many members");
        }
        m_member[byte] = true;
        m_list[static_cast<size_t>(count++)] = byte;
    };
    if (withZero) {
        add(0);
    }
    for (; *members != '\0'; ++members) {
        add(static_cast<std::uint8_t>(*members));
    }
    // Find compares against m_list[0] without checking the count, so a set needs at least one
    // member.
    if (count == 0) {
        throw std::logic_error("CGoXmlByteSet: no members");
    }
}

const char* CGoXmlByteSet::Find(const char* begin, const char* end) const
{
    const char* p = begin;
    while (end - p >= 16) {
        Block block;
        // memcpy loads the block whatever the alignment of p.
        std::memcpy(&block, p, sizeof block);
        // Comparing a block with one byte sets a lane to all ones where they are equal.
        Mask hit = block == m_list[0];
        for (int i = 1; i < m_count; ++i) {
            hit |= block == m_list[static_cast<size_t>(i)];
        }
        std::uint64_t lanes[2];
        std::memcpy(lanes, &hit, sizeof lanes);
        if ((lanes[0] | lanes[1]) != 0) {
            break;  // the member is among these sixteen
        }
        p += 16;
    }
    while (p != end && !Contains(*p)) {
        ++p;
    }
    return p;
}
