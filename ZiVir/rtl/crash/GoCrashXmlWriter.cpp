/*
 * Streams XML into the sink's buffer, which is written to the descriptor whenever it fills. The
 * writer tracks the depth and, for each open level, whether a child has been written; that flag
 * decides whether Close puts the end tag on a new indented line or right after the start tag.
 * Calls must nest: BeginDocument, then matched Open and Close pairs with Leaf calls between them,
 * then EndDocument and a final Flush of the sink.
 */
#include "ZiVir/rtl/crash/GoCrashXmlWriter.h"

#include "ZiVir/rtl/crash/GoCrashText.h"
#include "ZiVir/rtl/crash/GoDebugLogFile.h"

#include <cstring>

void CGoCrashTextSink::Put(const char* text, std::size_t length)
{
    while (length > 0 && !m_failed) {
        // A full buffer is written out before more is copied; once a write has failed, the rest of
        // the text is dropped.
        if (m_used == m_size && !Flush()) return;
        std::size_t count = m_size - m_used;
        if (count > length) count = length;
        std::memcpy(m_buffer + m_used, text, count);
        m_used += count;
        text += count;
        length -= count;
    }
}

void CGoCrashTextSink::Put(const char* text) { Put(text, std::strlen(text)); }

bool CGoCrashTextSink::Flush()
{
    // The buffer is emptied even on failure, so later Puts never overrun it.
    if (!m_failed && m_used > 0 && !GoDebugLogWrite(m_fd, m_buffer, m_used)) m_failed = true;
    m_used = 0;
    return !m_failed;
}

void CGoCrashXmlWriter::BeginDocument()
{
    m_sink.Put("\n<?xml version=\"1.0\"?>\n");
    m_depth = 0;
    Open("Xml");
}

void CGoCrashXmlWriter::EndDocument()
{
    Close("Xml");
    m_sink.Put('\n');
}

void CGoCrashXmlWriter::Indent(int count)
{
    for (int i = 0; i < count; ++i) m_sink.Put('\t');
}

// A child's start: the line feed that ends its parent's start tag or its
// previous sibling, its indent and its start tag.
void CGoCrashXmlWriter::StartChild(const char* name)
{
    if (m_depth > 0) {
        m_sink.Put('\n');
        // Marks the parent as having children, so that its Close breaks the line.
        m_hasChildren[m_depth] = true;
    }
    Indent(m_depth);
    m_sink.Put('<');
    m_sink.Put(name);
    m_sink.Put('>');
}

void CGoCrashXmlWriter::Open(const char* name)
{
    StartChild(name);
    // Past kMaxDepth the depth stops growing, so deeper levels share the last slot and its indent
    // instead of running past m_hasChildren.
    if (m_depth < kMaxDepth) ++m_depth;
    m_hasChildren[m_depth] = false;
}

void CGoCrashXmlWriter::Close(const char* name)
{
    // An element with children ends on its own line, indented like its start tag; one without
    // closes right after its start tag, as in <a></a>.
    if (m_hasChildren[m_depth]) {
        m_sink.Put('\n');
        Indent(m_depth - 1);
    }
    m_sink.Put("</");
    m_sink.Put(name);
    m_sink.Put('>');
    if (m_depth > 0) --m_depth;
}

void CGoCrashXmlWriter::Leaf(const char* name, const char* text)
{
    StartChild(name);
    PutEscaped(text != nullptr ? text : "");
    m_sink.Put("</");
    m_sink.Put(name);
    m_sink.Put('>');
}

void CGoCrashXmlWriter::LeafLong(const char* name, LONGLONG value)
{
    char text[kGoCrashDecimalTextSize];
    GoCrashFormatDecimal(text, value);
    Leaf(name, text);
}

void CGoCrashXmlWriter::LeafAddress(const char* name, ULONGLONG value)
{
    char text[kGoCrashHexTextSize];
    GoCrashFormatAddress(text, value);
    Leaf(name, text);
}

void CGoCrashXmlWriter::PutEscaped(const char* text)
{
    // The XML writer's escapes: a backslash before each special character.
    const char* run = text;
    // Stretches without special characters go out as whole runs; "a<b" is written as "a\<b".
    for (const char* p = text; *p != '\0'; ++p) {
        const char c = *p;
        if (c == '\\' || c == '<' || c == '>' || c == '"' || c == '\t' || c == '\n' || c == '\r') {
            m_sink.Put(run, static_cast<std::size_t>(p - run));
            m_sink.Put('\\');
            m_sink.Put(c);
            run = p + 1;
        }
    }
    m_sink.Put(run);
}
