// The traffic encryption of one connection: the method chosen in the
// greeting, the frame being built for the next write, the received bytes not
// yet parsed, the frame parser and the plain bytes of the last decrypted
// frame. Each flushed block becomes one frame ("<packet>", the method's
// output, "</packet>"); the receiver joins frame bodies into one byte stream.
// One write and one read run at a time on a connection; the lock guards only
// the method choice.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/xmlrpc/base/GoIOBuff.h"
#include "ZiVir/xmlrpc/traffic/BaseMethodEncryption.h"
#include "ZiVir/xmlrpc/traffic/GoTEParser.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <memory>

// The frame tags' share of a frame.
constexpr LONG kGoFrameOverhead = 17;

class CGoTrafficEncryption {
public:
    CGoTrafficEncryption();
    // Frees a TLS connection object with its BIOs.
    virtual ~CGoTrafficEncryption();
    CGoTrafficEncryption(const CGoTrafficEncryption&) = delete;
    CGoTrafficEncryption& operator=(const CGoTrafficEncryption&) = delete;

    // The same id again: 0. Otherwise the id is kept and the method taken
    // from the registry: E_FAIL (no method) for an id it does not hold.
    HRESULT SetMethod(LONG id);
    LONG GetMethodId();
    // Whether a method object is held (an unknown id holds none).
    bool HasMethod();

    // Up to size plain bytes of the last frame not yet handed out; 0 when
    // none remain.
    DWORD ReadDecrypted(void* buffer, DWORD size);
    // Builds the frame of one block in the output buffer. E_FAIL (logged)
    // when the method fails or produces nothing, also after asking for more
    // room once.
    HRESULT MakeOutputEncryptBuffer(const void* data, LONG length);
    const BYTE* GetOutput() const { return m_output.get(); }
    LONG GetOutputLength() const { return m_outputLength; }
    // Decrypts the parsed frame: 0; 1 when no whole frame is there; the
    // method's failure (logged) otherwise.
    HRESULT Decrypt();

    CGoIOBuff& GetRawInput() { return m_raw; }
    CGoTEParser& GetParser() { return m_parser; }

protected:
    // The TLS fields of the connection, for method 4.
    GoTlsRecord MakeTlsRecord() const;

    // The TLS handshake over the connection's own TLS object and memory
    // BIOs, TLS 1.2. The side's TLS object from the manager; false without
    // one (TLS not set up).
    bool StartHandshake(bool server);
    enum HandshakeProgress { kHandshakeFailed = -1, kHandshakeWaiting = 0, kHandshakeDone = 1 };
    // Feeds the peer's bytes (none for the first step) and drives the
    // handshake. Once done, bytes after the last flight are frames: they go
    // to the raw input for the frame parser.
    HandshakeProgress FeedHandshake(const BYTE* data, int length);
    // Up to size bytes of the handshake for the peer; 0 when none wait.
    int TakeHandshakeOutput(BYTE* buffer, int size);
    // Logs the failure with the TLS error stack and frees the TLS object.
    void FailHandshake(bool server);

    CGoCriticalSection m_lock;
    CGoRefPtr<CBaseMethodEncryption> m_method GUARDED_BY(m_lock);
    LONG m_methodId GUARDED_BY(m_lock) = kGoTrafficMethodNone;
    std::unique_ptr<BYTE[]> m_decrypted;
    LONG m_decryptedLength = 0;
    LONG m_decryptedCapacity = kGoIOBuffInitialCapacity;
    LONG m_decryptedPosition = 0;
    std::unique_ptr<BYTE[]> m_output;
    LONG m_outputCapacity = kGoIOBuffInitialCapacity;
    LONG m_outputLength = 0;
    CGoIOBuff m_raw;
    CGoTEParser m_parser;
    ssl_st* m_ssl = nullptr;
    bio_st* m_readBio = nullptr;
    bio_st* m_writeBio = nullptr;
    bool m_serverHandshakeDone = false;
    bool m_clientHandshakeDone = false;
};
