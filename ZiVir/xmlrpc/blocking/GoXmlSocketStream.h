// An XML stream over a blocking socket (not owned), made for reading or for
// writing, with one time-out for every socket call. DoFlush sends what the
// socket holds in its output buffer.
#pragma once

#include "ZiVir/rtl/xml/GoXmlStream.h"
#include "platform/WinTypes.h"

class CGoSocket;

class CGoXmlSocketStream : public CGoXmlStream {
public:
    CGoXmlSocketStream(CGoSocket* socket, int timeoutMs, bool toWrite);

    // E_FAIL (logged) in the wrong direction; else the socket's result.
    HRESULT Read(void* buffer, int length, int* done) override;
    HRESULT Write(const void* data, int length, int* done) override;
    HRESULT DoFlush() override;

private:
    CGoSocket* m_socket;
    bool m_toWrite;
    int m_timeoutMs;
};
