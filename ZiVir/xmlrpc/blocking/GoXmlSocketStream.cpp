/*
 * Forwards each read or write to the blocking socket, passing the stream's time-out, and reports
 * how many bytes moved through *done.
 */
#include "ZiVir/xmlrpc/blocking/GoXmlSocketStream.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/xmlrpc/socket/GoSocket.h"

CGoXmlSocketStream::CGoXmlSocketStream(CGoSocket* socket, int timeoutMs, bool toWrite)
    : m_socket(socket), m_toWrite(toWrite), m_timeoutMs(timeoutMs)
{}

HRESULT CGoXmlSocketStream::Read(void* buffer, int length, int* done)
{
    // *done starts at 0, so a call refused for the wrong direction or a null socket reports that
    // nothing moved.
    if (done != nullptr) *done = 0;
    if (m_toWrite) {
        GoLogErrorText("CGoXmlSocketStream::Read(): m_toWrite != 0");
        return E_FAIL;
    }
    if (m_socket == nullptr) return E_FAIL;
    // count goes in as the requested length, and its value after the socket call is what *done
    // reports; e.g. 100 asked and 40 read gives *done = 40.
    int count = length;
    const int result = m_socket->Read(static_cast<char*>(buffer), &count, static_cast<DWORD>(m_timeoutMs));
    if (done != nullptr) *done = count;
    return result;
}

HRESULT CGoXmlSocketStream::Write(const void* data, int length, int* done)
{
    if (done != nullptr) *done = 0;
    if (!m_toWrite) {
        GoLogErrorText("CGoXmlSocketStream::Write(): m_toWrite == 0");
        return E_FAIL;
    }
    if (m_socket == nullptr) return E_FAIL;
    int count = length;
    const int result = m_socket->Write(static_cast<const char*>(data), &count, static_cast<DWORD>(m_timeoutMs));
    if (done != nullptr) *done = count;
    return result;
}

HRESULT CGoXmlSocketStream::DoFlush()
{
    if (m_socket == nullptr) return E_FAIL;
    // Unlike Read and Write, a flush has no direction check.
    return m_socket->Flush(static_cast<DWORD>(m_timeoutMs), nullptr);
}
