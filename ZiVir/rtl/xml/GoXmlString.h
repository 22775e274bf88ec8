// The XML model's own short string for names, texts and attribute values.
// Up to 14 characters live inside the object; longer text goes to the heap.
// Each string carries an escape flag that tells the writer to protect its
// special characters; every constructor and assignment sets it.
#pragma once

#include <memory>

class CGoXmlString {
public:
    static constexpr int kInlineCapacity = 14;

    CGoXmlString() noexcept;
    // Copies length bytes; a null text gives the empty string.
    CGoXmlString(const char* text, int length);
    // Copies a zero-terminated text; null gives the empty string.
    explicit CGoXmlString(const char* text);
    CGoXmlString(const CGoXmlString& source);
    CGoXmlString& operator=(const CGoXmlString& source);
    ~CGoXmlString();

    void Assign(const char* text, int length);
    void Assign(const char* text);

    // The text, zero-terminated at its length (it may hold zero bytes before).
    const char* c_str() const { return Buffer(); }
    const char* GetText() const { return Buffer(); }
    int GetLength() const { return m_length; }
    int GetCapacity() const { return m_capacity; }
    bool GetEscape() const { return m_escape != 0; }
    bool IsEmpty() const { return m_length == 0; }

    // Sets the capacity (callers reserve at least the current length).
    void Reserve(int capacity);
    // Grows by eight times the length when full, so single-character growth
    // (the reader builds names this way, and texts between their runs)
    // costs few reallocations.
    void AppendChar(char character);
    void Append(const char* text, int length);

private:
    char* Buffer() { return m_capacity > kInlineCapacity ? m_heap.get() : m_inline; }
    const char* Buffer() const { return m_capacity > kInlineCapacity ? m_heap.get() : m_inline; }
    void Grow(int needed);

    int m_length = 0;
    char m_inline[kInlineCapacity + 2] = {};
    std::unique_ptr<char[]> m_heap;
    int m_capacity = kInlineCapacity;
    unsigned char m_escape = 1;
};

// Compares names ignoring the case of ASCII letters, up to the first zero.
bool GoXmlNameEquals(const char* left, const char* right);
