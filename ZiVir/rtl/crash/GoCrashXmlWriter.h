// The formatted layout of the XML writer, produced element by element into a
// file descriptor through a caller's buffer, without allocating or locking:
// the report of a fault that ends the process is written this way from the
// signal handler and must read exactly like a report the XML writer wrote
// (an empty line, the document, a final line feed, as the debug log takes
// it). Elements hold either text or children, never both.
#pragma once

#include "platform/WinTypes.h"

#include <cstddef>

// Buffered writes to a descriptor; the first failure sticks.
class CGoCrashTextSink {
public:
    CGoCrashTextSink(int fd, char* buffer, std::size_t size) : m_fd(fd), m_buffer(buffer), m_size(size) {}
    CGoCrashTextSink(const CGoCrashTextSink&) = delete;
    CGoCrashTextSink& operator=(const CGoCrashTextSink&) = delete;

    void Put(const char* text, std::size_t length);
    void Put(const char* text);
    void Put(char character) { Put(&character, 1); }
    // Writes out what is buffered; false once anything failed.
    bool Flush();

private:
    int m_fd;
    char* m_buffer;
    std::size_t m_size;
    std::size_t m_used = 0;
    bool m_failed = false;
};

class CGoCrashXmlWriter {
public:
    explicit CGoCrashXmlWriter(CGoCrashTextSink& sink) : m_sink(sink) {}
    CGoCrashXmlWriter(const CGoCrashXmlWriter&) = delete;
    CGoCrashXmlWriter& operator=(const CGoCrashXmlWriter&) = delete;

    // The empty line, the declaration and the opened root "Xml".
    void BeginDocument();
    // Closes the root and ends its line.
    void EndDocument();

    // An element whose children follow, up to its Close.
    void Open(const char* name);
    void Close(const char* name);
    // An element holding a text (escaped as the XML writer does).
    void Leaf(const char* name, const char* text);
    // The texts of the value accessors: the signed decimal of a long, of the
    // 32 bits of an unsigned long, and a 64-bit address.
    void LeafLong(const char* name, LONGLONG value);
    void LeafULong(const char* name, DWORD value) { LeafLong(name, static_cast<LONG>(value)); }
    void LeafAddress(const char* name, ULONGLONG value);

private:
    static constexpr int kMaxDepth = 16;

    void StartChild(const char* name);
    void Indent(int count);
    void PutEscaped(const char* text);

    CGoCrashTextSink& m_sink;
    int m_depth = 0;
    bool m_hasChildren[kMaxDepth + 1] = {};
};
