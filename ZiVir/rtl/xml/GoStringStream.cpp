/*
 * Keeps written text as a list of lines split at line feeds. Reading walks them with a cursor
 * (line index and character offset) and hands out their characters back to back. Rewind resets the
 * cursor and can drop the lines. AddLine appends a whole line as given, without splitting it.
 */
#include "ZiVir/rtl/xml/GoStringStream.h"

#include <algorithm>
#include <cstring>

CGoStringStream::~CGoStringStream() = default;

HRESULT CGoStringStream::Write(const void* data, int length, int* done)
{
    if (done != nullptr) {
        *done = 0;
    }
    if (length < 0 || (length > 0 && data == nullptr)) {
        return E_FAIL;
    }
    // Writes continue the last line, even one added by AddLine. Example: "a\nb" on an empty stream
    // gives "a" and "b", and a trailing '\n' leaves an empty last line for the next write.
    if (m_lines.empty()) {
        m_lines.emplace_back();
    }
    const auto* bytes = static_cast<const char*>(data);
    for (int i = 0; i < length; ++i) {
        if (bytes[i] == '\n') {
            m_lines.emplace_back();
        } else {
            m_lines.back().push_back(bytes[i]);
        }
    }
    if (done != nullptr) {
        *done = length;
    }
    return S_OK;
}

HRESULT CGoStringStream::Read(void* buffer, int length, int* done)
{
    if (done != nullptr) {
        *done = 0;
    }
    if (length < 0 || (length > 0 && buffer == nullptr)) {
        return E_FAIL;
    }
    auto* out = static_cast<char*>(buffer);
    size_t copied = 0;
    const auto wanted = static_cast<size_t>(length);
    // An empty line copies nothing and is passed over at once, since its offset already equals its
    // size.
    while (copied < wanted && m_readLine < m_lines.size()) {
        const std::string& line = m_lines[m_readLine];
        const size_t count = std::min(wanted - copied, line.size() - m_readChar);
        std::memcpy(out + copied, line.data() + m_readChar, count);
        copied += count;
        m_readChar += count;
        if (m_readChar == line.size()) {
            ++m_readLine;
            m_readChar = 0;
        }
    }
    if (done != nullptr) {
        *done = static_cast<int>(copied);
    }
    // A short read still advances the cursor and reports the copied count in done.
    return copied == wanted ? S_OK : E_FAIL;
}

void CGoStringStream::Rewind(bool clear)
{
    m_readLine = 0;
    m_readChar = 0;
    if (clear) {
        m_lines.clear();
    }
}

void CGoStringStream::AddLine(const char* line) { m_lines.emplace_back(line ? line : ""); }

void CGoStringStream::AddLine(const std::string& line) { m_lines.emplace_back(line); }
