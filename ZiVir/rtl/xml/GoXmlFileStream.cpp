/*
 * Adapts a CGoFile to the XML stream interface, with the direction fixed at construction. Each
 * call first refuses the wrong direction, a closed file or a file in error, then passes the
 * request to the file and answers by the file's error state.
 */
#include "ZiVir/rtl/xml/GoXmlFileStream.h"

CGoXmlFileStream::CGoXmlFileStream(const char* path, bool write) : m_write(write)
{
    m_file.Open(path, write ? CGoFile::kModeWrite : CGoFile::kModeRead);
}

CGoXmlFileStream::CGoXmlFileStream(const wchar_t* path, bool write) : m_write(write)
{
    m_file.Open(path, write ? CGoFile::kModeWrite : CGoFile::kModeRead);
}

CGoXmlFileStream::~CGoXmlFileStream() = default;

HRESULT CGoXmlFileStream::Read(void* buffer, int length, int* done)
{
    if (done != nullptr) {
        *done = 0;
    }
    if (m_write || m_file.IsError() || !m_file.IsOpen() || length < 0) {
        return E_FAIL;
    }
    // The result depends only on the file's error flag; done carries whatever count came back.
    const DWORD count = m_file.Read(buffer, static_cast<DWORD>(length));
    if (done != nullptr) {
        *done = static_cast<int>(count);
    }
    return m_file.IsError() ? E_FAIL : S_OK;
}

HRESULT CGoXmlFileStream::Write(const void* data, int length, int* done)
{
    if (done != nullptr) {
        *done = 0;
    }
    if (!m_write || m_file.IsError() || !m_file.IsOpen() || length < 0) {
        return E_FAIL;
    }
    const DWORD count = m_file.Write(data, static_cast<DWORD>(length));
    if (done != nullptr) {
        *done = static_cast<int>(count);
    }
    return m_file.IsError() ? E_FAIL : S_OK;
}

HRESULT CGoXmlFileStream::DoFlush()
{
    // Flushing a read stream has nothing to do and succeeds.
    if (!m_write) {
        return S_OK;
    }
    if (!m_file.IsOpen() || m_file.IsError()) {
        return E_FAIL;
    }
    m_file.Flush();
    return m_file.IsError() ? E_FAIL : S_OK;
}
