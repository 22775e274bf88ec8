/*
 * Collects written bytes in a fixed line buffer and hands each finished line to the general log as
 * one message; reading yields nothing.
 */
#include "ZiVir/rtl/xml/GoXmlDiagStream.h"

#include "ZiVir/rtl/log/GoLogText.h"

CGoXmlDiagStream::~CGoXmlDiagStream() = default;

HRESULT CGoXmlDiagStream::Read(void* /*buffer*/, int /*length*/, int* /*done*/) { return S_OK; }

void CGoXmlDiagStream::EmitLine()
{
    m_line[static_cast<size_t>(m_used)] = '\0';
    GoLogMessageText(GoLogCategoryGeneral, m_line.data());
    m_used = 0;
}

HRESULT CGoXmlDiagStream::Write(const void* data, int length, int* /*done*/)
{
    const auto* bytes = static_cast<const char*>(data);
    // A line feed inside a longer write is stored as an ordinary byte.
    if (length == 1 && bytes != nullptr && bytes[0] == '\n') {
        EmitLine();
        return S_OK;
    }
    for (int i = 0; bytes != nullptr && i < length; ++i) {
        // At 4095 bytes the piece is logged: a 5000-byte line gives one message of 4095 bytes, and
        // 905 wait for the line feed.
        if (m_used == kLineCapacity - 1) {
            EmitLine();  // the buffer keeps room for the terminator
        }
        m_line[static_cast<size_t>(m_used++)] = bytes[i];
    }
    return S_OK;
}
