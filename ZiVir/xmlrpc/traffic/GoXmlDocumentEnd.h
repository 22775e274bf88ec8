// Finds where a document ends in bytes that arrive piece by piece, without
// reading it: the connection waits for a document's remaining bytes through
// the reactor and hands it to the XML reader only once the reader will not
// have to wait for more (it would hold a pool worker while a slow or stalled
// peer takes its time).
//
// It follows the reader's grammar (CGoXmlParser: the declaration, then one
// element with backslash escapes, no entities) byte for byte, so it ends
// exactly where the reader ends a document. It stops early at a byte the
// reader refuses (the reader then fails there too). It knows none of the
// reader's limits, but counts what the reader counts, so that its user can
// hand a document that passes one to the reader, which refuses it.
#pragma once

#include <cstddef>
#include <cstdint>

class CGoXmlDocumentEnd {
public:
    // Takes the next bytes; returns how many were looked at: all of them
    // while the document goes on, else up to and including the byte that
    // ended it or that the reader refuses.
    std::size_t Feed(const char* bytes, std::size_t count);

    // The root element's last '>' has been taken.
    bool Ended() const { return m_phase == Phase::Ended; }
    // A byte that the reader refuses has been taken.
    bool Failed() const { return m_phase == Phase::Failed; }
    // Whether the reader can be given the bytes now: it will not wait.
    bool Decided() const { return Ended() || Failed(); }
    // Something besides blanks and line ends has come: a document has begun.
    bool Started() const { return m_started; }
    // Bytes taken so far.
    std::size_t Taken() const { return m_taken; }
    // Elements and attributes (the declaration's too) taken so far, counted
    // as the reader counts them against its limit.
    std::int64_t Nodes() const { return m_nodes; }

private:
    enum class Phase { Declaration, Element, Ended, Failed };
    // How many of the next bytes are plain text or value bytes, which
    // change nothing.
    std::size_t SkipRun(const char* bytes, std::size_t count) const;
    // Each returns false for a byte the reader refuses.
    bool OnDeclarationByte(char c);
    bool OnElementByte(char c);
    bool OnTagEnd();

    Phase m_phase = Phase::Declaration;
    int m_state = 0;         // the reader's state of the current phase
    bool m_escaped = false;  // the byte after a backslash is taken as it is
    bool m_endTag = false;
    bool m_selfClosing = false;
    std::int64_t m_depth = 0;  // open elements
    std::int64_t m_nodes = 0;
    bool m_started = false;
    std::size_t m_taken = 0;
};
