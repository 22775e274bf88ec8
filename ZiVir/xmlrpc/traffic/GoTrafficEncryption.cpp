/*
 * Wraps each outgoing block in a frame using the chosen traffic method, decrypts each parsed frame
 * into a plain buffer that reads drain, and runs the TLS handshake over memory BIOs for method 4.
 * Writes and reads copy the method reference under the lock and call it outside, so a SetMethod
 * meanwhile does not free a method in use. Both buffers grow when the method asks for more room.
 */
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryption.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcLimits.h"
#include "ZiVir/xmlrpc/tls/GoSSLTrust.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr char kOpeningTag[] = "<packet>";
constexpr char kClosingTag[] = "</packet>";
constexpr LONG kOpeningTagLength = sizeof(kOpeningTag) - 1;
constexpr LONG kClosingTagLength = sizeof(kClosingTag) - 1;

}  // namespace

// Both buffers start at the capacity that m_decryptedCapacity and m_outputCapacity are initialised
// to; the two must stay in step.
CGoTrafficEncryption::CGoTrafficEncryption()
    : m_decrypted(new BYTE[kGoIOBuffInitialCapacity]), m_output(new BYTE[kGoIOBuffInitialCapacity])
{}

CGoTrafficEncryption::~CGoTrafficEncryption()
{
    if (m_ssl != nullptr) SSL_free(m_ssl);  // frees the BIOs attached to it
}

HRESULT CGoTrafficEncryption::SetMethod(LONG id)
{
    CGoAutoLock lock(&m_lock);
    if (id == m_methodId) return S_OK;
    // The id is kept even when the lookup fails, so GetMethodId then reports an id while HasMethod
    // is false.
    m_method.Reset();
    m_methodId = id;
    m_method.Attach(GoGetTrafficEncryptionManager().GetMethod(id));
    return m_method ? S_OK : E_FAIL;
}

LONG CGoTrafficEncryption::GetMethodId()
{
    CGoAutoLock lock(&m_lock);
    return m_methodId;
}

bool CGoTrafficEncryption::HasMethod()
{
    CGoAutoLock lock(&m_lock);
    return static_cast<bool>(m_method);
}

DWORD CGoTrafficEncryption::ReadDecrypted(void* buffer, DWORD size)
{
    const LONG left = m_decryptedLength - m_decryptedPosition;
    if (left <= 0 || buffer == nullptr) return 0;
    // Hands out what fits: with 100 bytes left and a request for 40, 40 are copied and 60 remain
    // for the next read.
    const auto count = static_cast<LONG>(std::min<DWORD>(size, static_cast<DWORD>(left)));
    std::memcpy(buffer, m_decrypted.get() + m_decryptedPosition, static_cast<std::size_t>(count));
    m_decryptedPosition += count;
    return static_cast<DWORD>(count);
}

GoTlsRecord CGoTrafficEncryption::MakeTlsRecord() const
{
    GoTlsRecord record;
    record.ssl = m_ssl;
    record.readBio = m_readBio;
    record.writeBio = m_writeBio;
    return record;
}

HRESULT CGoTrafficEncryption::MakeOutputEncryptBuffer(const void* data, LONG length)
{
    CGoRefPtr<CBaseMethodEncryption> method;
    LONG methodId = 0;
    {
        CGoAutoLock lock(&m_lock);
        method = m_method;
        methodId = m_methodId;
    }
    m_outputLength = 0;
    GoTlsRecord tls = MakeTlsRecord();
    GoTlsRecord* record = methodId == kGoTrafficMethodTls ? &tls : nullptr;
    const auto* input = static_cast<const BYTE*>(data);
    HRESULT hr = E_FAIL;
    LONG produced = 0;
    if (method) {
        // The method is offered the capacity less both tags and one spare byte; with capacity C it
        // may write C - 18 bytes after the 8-byte opening tag.
        produced = m_outputCapacity - kGoFrameOverhead - 1;
        std::memcpy(m_output.get(), kOpeningTag, kOpeningTagLength);
        hr = method->EncryptBuff(input, length, m_output.get() + kOpeningTagLength, &produced, record);
        if (hr == TYPE_E_BUFFERTOOSMALL) {
            // produced now holds what the method asked for, so the new buffer gives exactly that
            // room: a request of 5000 makes a capacity of 5018.
            m_outputCapacity = produced + kGoFrameOverhead + 1;
            m_output.reset(new BYTE[static_cast<std::size_t>(m_outputCapacity)]);
            GoLogMessageText(GoLogCategoryGeneral, "Resize OutputEncryptionBuffer -> ", m_outputCapacity);
            // record points at tls, so the method sees retry set and knows its input was already
            // fed in the first call.
            tls.retry = 1;
            // The new buffer keeps nothing of the old one, so the opening tag is written again.
            std::memcpy(m_output.get(), kOpeningTag, kOpeningTagLength);
            hr = method->EncryptBuff(input, length, m_output.get() + kOpeningTagLength, &produced, record);
        }
    }
    if (hr != S_OK || produced < 1) {
        m_outputLength = 0;
        GoLogErrorText("EncryptBuff failed : ", hr);
        return E_FAIL;
    }
    std::memcpy(m_output.get() + kOpeningTagLength + produced, kClosingTag, kClosingTagLength);
    // For example, 100 produced bytes make a frame of 8 + 100 + 9 = 117 bytes.
    m_outputLength = kOpeningTagLength + produced + kClosingTagLength;
    return S_OK;
}

HRESULT CGoTrafficEncryption::Decrypt()
{
    // Plain bytes of the previous frame that were not yet read are dropped here.
    m_decryptedLength = 0;
    m_decryptedPosition = 0;
    if (m_parser.GetState() != CGoTEParser::kComplete || m_parser.GetError() != S_OK) return S_FALSE;
    CGoRefPtr<CBaseMethodEncryption> method;
    LONG methodId = 0;
    {
        CGoAutoLock lock(&m_lock);
        method = m_method;
        methodId = m_methodId;
    }
    if (!method) {
        GoLogErrorText("CGoTrafficEncryption::Decrypt : MethodEncryption failed !");
        return E_FAIL;
    }
    GoTlsRecord tls = MakeTlsRecord();
    GoTlsRecord* record = methodId == kGoTrafficMethodTls ? &tls : nullptr;
    CGoIOBuff& body = m_parser.GetBody();
    // Unlike the write side, the whole capacity is offered, as plain bytes carry no tags.
    LONG size = m_decryptedCapacity;
    HRESULT hr = method->DecryptBuff(body.GetData(), body.GetLength(), m_decrypted.get(), &size, record);
    if (hr == TYPE_E_BUFFERTOOSMALL) {
        // A small body may inflate to a great deal; what a frame may become
        // is bounded, as each frame would otherwise double what the
        // connection holds.
        if (size > kGoMaxFrameBytes) {
            GoLogErrorText("CGoTrafficEncryption::Decrypt : frame larger than ", kGoMaxFrameBytes, " bytes refused");
            return E_FAIL;
        }
        m_decryptedCapacity = size;
        m_decrypted.reset(new BYTE[static_cast<std::size_t>(m_decryptedCapacity)]);
        GoLogMessageText(GoLogCategoryGeneral, "Resize InputDecryptedBuffer -> ", m_decryptedCapacity);
        tls.retry = 1;
        hr = method->DecryptBuff(body.GetData(), body.GetLength(), m_decrypted.get(), &size, record);
    }
    // A second request for more room is refused past the limit; below it, the next test returns
    // the failure.
    if (hr == TYPE_E_BUFFERTOOSMALL && size > kGoMaxFrameBytes) {
        GoLogErrorText("CGoTrafficEncryption::Decrypt : frame larger than ", kGoMaxFrameBytes, " bytes refused");
        return E_FAIL;
    }
    if (hr != S_OK) {
        GoLogErrorText("CGoTrafficEncryption::Decrypt failed : ", hr);
        return hr;
    }
    m_decryptedLength = size;
    return S_OK;
}

bool CGoTrafficEncryption::StartHandshake(bool server)
{
    // Any earlier TLS object is freed with its BIOs before a new one replaces it, and both done
    // flags start over.
    if (m_ssl != nullptr) SSL_free(m_ssl);
    m_ssl = nullptr;
    m_readBio = nullptr;
    m_writeBio = nullptr;
    m_serverHandshakeDone = false;
    m_clientHandshakeDone = false;
    CGoTrafficEncryptionManager& manager = GoGetTrafficEncryptionManager();
    SSL* ssl = server ? manager.NewServerSSL() : manager.NewClientSSL();
    if (ssl == nullptr) return false;
    BIO* readBio = BIO_new(BIO_s_mem());
    BIO* writeBio = BIO_new(BIO_s_mem());
    if (readBio == nullptr || writeBio == nullptr) {
        BIO_free(readBio);
        BIO_free(writeBio);
        SSL_free(ssl);
        return false;
    }
    // From here the TLS object owns both BIOs, so the destructor and FailHandshake free only it;
    // the raw pointers are kept for writing and reading bytes directly.
    SSL_set_bio(ssl, readBio, writeBio);
    if (server) {
        SSL_set_accept_state(ssl);
    } else {
        SSL_set_connect_state(ssl);
    }
    m_ssl = ssl;
    m_readBio = readBio;
    m_writeBio = writeBio;
    return true;
}

CGoTrafficEncryption::HandshakeProgress CGoTrafficEncryption::FeedHandshake(const BYTE* data, int length)
{
    if (m_ssl == nullptr) return kHandshakeFailed;
    const bool server = SSL_is_server(m_ssl) != 0;
    if (length > 0 && BIO_write(m_readBio, data, length) < 1) {
        GoLogErrorText(server ? "CGoTrafficEncryption::AcceptSSL" : "CGoTrafficEncryption::ConnectSSL",
                       " : BIO_write failed.");
        return kHandshakeFailed;
    }
    const int result = SSL_do_handshake(m_ssl);
    if (result != 1) {
        // Wanting more input is the normal pause between flights: the caller sends
        // TakeHandshakeOutput's bytes and feeds the reply. Any other error ends the handshake.
        return SSL_get_error(m_ssl, result) == SSL_ERROR_WANT_READ ? kHandshakeWaiting : kHandshakeFailed;
    }
    // The peer may send frames right behind its last flight; what remains in the read BIO moves to
    // the raw input, cut to that buffer's capacity, and a failed read leaves it empty.
    const LONG left = static_cast<LONG>(BIO_ctrl_pending(m_readBio));
    m_raw.SetPosition(0);
    m_raw.SetLength(0);
    if (left > 0) {
        const int moved = BIO_read(m_readBio, m_raw.GetData(), std::min(left, m_raw.GetCapacity()));
        m_raw.SetLength(std::max(moved, 0));
    }
    if (server) {
        m_serverHandshakeDone = true;
        GoLogMessageText(GoLogCategoryGeneral, "Handshake has been finished (server side).");
    } else {
        m_clientHandshakeDone = true;
        GoLogMessageText(GoLogCategoryGeneral, "Handshake has been finished (client side).");
    }
    return kHandshakeDone;
}

int CGoTrafficEncryption::TakeHandshakeOutput(BYTE* buffer, int size)
{
    // An empty memory BIO makes BIO_read return a value below 1; the pending check and the clamp
    // both turn that into 0.
    if (m_writeBio == nullptr || BIO_ctrl_pending(m_writeBio) == 0) return 0;
    return std::max(BIO_read(m_writeBio, buffer, size), 0);
}

void CGoTrafficEncryption::FailHandshake(bool server)
{
    GoLogErrorText(server ? "SSL handshake failed (server side)." : "SSL handshake failed (client side).");
    GoLogSSLErrors();
    if (m_ssl != nullptr) SSL_free(m_ssl);
    // The BIOs went with the TLS object, so the pointers are cleared and the destructor and a
    // later StartHandshake find nothing to free.
    m_ssl = nullptr;
    m_readBio = nullptr;
    m_writeBio = nullptr;
}
