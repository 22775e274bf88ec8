// A few bytes that matter in a text (the ones that end a run of plain text
// or need a backslash), and the search for the first of them. Texts of
// documents can be large, so the search looks at sixteen bytes at a time.
#pragma once

#include <array>
#include <cstdint>

class CGoXmlByteSet {
public:
    static constexpr int kMaxMembers = 12;

    // The members: the bytes of a text, and the zero byte when withZero is set.
    explicit CGoXmlByteSet(const char* members, bool withZero = false);

    bool Contains(char c) const { return m_member[static_cast<unsigned char>(c)]; }
    // The first member in [begin, end), or end.
    const char* Find(const char* begin, const char* end) const;

private:
    std::array<bool, 256> m_member{};
    std::array<std::uint8_t, kMaxMembers> m_list{};
    int m_count = 0;
};
