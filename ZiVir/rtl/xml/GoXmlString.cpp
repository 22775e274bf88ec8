/*
 * Keeps text inline while m_capacity is at most kInlineCapacity and on the heap above it. Buffer()
 * chooses the storage from m_capacity alone, so every change moves the bytes first and updates
 * m_capacity last. Assign replaces the text and resets the escape flag. Grow picks the new
 * capacity that AppendChar and Append reserve.
 */
#include "ZiVir/rtl/xml/GoXmlString.h"

#include <climits>
#include <cstring>
#include <new>

namespace {

// Beyond this length a full string doubles instead of growing eightfold, so a
// long text never holds several times its size in reserve.
constexpr int kEightfoldGrowthLimit = 1 << 20;

// Folds only the ASCII letters A to Z, the same in every locale; all other bytes compare exactly.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool GoXmlNameEquals(const char* left, const char* right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    for (;; ++left, ++right) {
        if (AsciiLower(*left) != AsciiLower(*right)) {
            return false;
        }
        // This check runs after the comparison, so both texts end here together: "Item" and "ITEM"
        // match, while "Item" and "Items" fail where the zero meets 's'.
        if (*left == '\0') {
            return true;
        }
    }
}

CGoXmlString::CGoXmlString() noexcept = default;

CGoXmlString::CGoXmlString(const char* text, int length) { Assign(text, length); }

CGoXmlString::CGoXmlString(const char* text) { Assign(text); }

CGoXmlString::CGoXmlString(const CGoXmlString& source) { *this = source; }

CGoXmlString& CGoXmlString::operator=(const CGoXmlString& source)
{
    if (this != &source) {
        Assign(source.Buffer(), source.m_length);
        // Assign has just reset the flag to 1, so the source's flag is copied after it.
        m_escape = source.m_escape;
    }
    return *this;
}

CGoXmlString::~CGoXmlString() = default;

void CGoXmlString::Assign(const char* text, int length)
{
    if (text == nullptr || length < 0) {
        length = 0;
    }
    if (length > kInlineCapacity) {
        auto heap = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(length) + 1);
        std::memcpy(heap.get(), text, static_cast<size_t>(length));
        heap[static_cast<size_t>(length)] = '\0';
        m_heap = std::move(heap);
    } else {
        // The source may live in our own inline buffer: move, not copy.
        if (length > 0) {
            std::memmove(m_inline, text, static_cast<size_t>(length));
        }
        m_inline[length] = '\0';
        m_heap.reset();
    }
    m_length = length;
    // Inline text records its own length as capacity, and a null text keeps kInlineCapacity;
    // either value is at most kInlineCapacity, so Buffer() stays inline.
    m_capacity = length > kInlineCapacity ? length : (text == nullptr ? kInlineCapacity : length);
    m_escape = 1;
}

void CGoXmlString::Assign(const char* text) { Assign(text, text ? static_cast<int>(std::strlen(text)) : 0); }

void CGoXmlString::Reserve(int capacity)
{
    if (capacity < m_length) {
        capacity = m_length;
    }
    if (capacity > kInlineCapacity) {
        // Not zero-filled: the text and its terminator are all that is read.
        auto heap = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(capacity) + 1);
        // Buffer() still follows the old m_capacity, and the old heap block lives until the move
        // below, so this copy reads the current text.
        std::memcpy(heap.get(), Buffer(), static_cast<size_t>(m_length));
        heap[static_cast<size_t>(m_length)] = '\0';
        m_heap = std::move(heap);
    } else if (m_capacity > kInlineCapacity) {
        std::memcpy(m_inline, m_heap.get(), static_cast<size_t>(m_length));
        m_inline[m_length] = '\0';
        m_heap.reset();
    }
    m_capacity = capacity;
}

void CGoXmlString::Grow(int needed)
{
    if (needed <= m_capacity) {
        return;
    }
    if (needed > INT_MAX - 1) {
        throw std::bad_alloc();
    }
    // Example: a full 14-character string that appends one more asks for 15 and gets 8 × 14 = 112.
    // An empty string gets kInlineCapacity, and lengths from 1 << 20 up only double.
    long long capacity = m_length < kEightfoldGrowthLimit ? 8LL * m_length : 2LL * m_length;
    if (capacity < kInlineCapacity) {
        capacity = kInlineCapacity;
    }
    if (capacity < needed) {
        capacity = needed;
    }
    // The cap keeps the capacity plus its terminator within an int.
    if (capacity > INT_MAX - 1) {
        capacity = INT_MAX - 1;
    }
    Reserve(static_cast<int>(capacity));
}

void CGoXmlString::AppendChar(char character)
{
    if (m_length == m_capacity) {
        Grow(m_length + 1);
    }
    char* buffer = Buffer();
    buffer[m_length++] = character;
    buffer[m_length] = '\0';
}

void CGoXmlString::Append(const char* text, int length)
{
    if (text == nullptr || length <= 0) {
        return;
    }
    // Keeps m_length + length at most INT_MAX - 1, so the sum below cannot overflow.
    if (length > INT_MAX - 1 - m_length) {
        throw std::bad_alloc();
    }
    Grow(m_length + length);
    char* buffer = Buffer();
    std::memmove(buffer + m_length, text, static_cast<size_t>(length));
    m_length += length;
    buffer[m_length] = '\0';
}
