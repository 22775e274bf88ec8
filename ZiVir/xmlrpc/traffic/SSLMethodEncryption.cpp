/*
 * Carries the TLS traffic method over a per-connection GoTlsRecord holding an SSL object and two
 * memory BIOs. Encrypting passes plain bytes to SSL_write and drains the resulting records from
 * the write BIO; decrypting puts a received body into the read BIO and drains plain bytes with
 * SSL_read. Both report a short output buffer with TYPE_E_BUFFERTOOSMALL and the needed size, and
 * a nonzero retry skips feeding the input again, so a repeated call only drains what is already
 * pending.
 */
#include "ZiVir/xmlrpc/traffic/SSLMethodEncryption.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/xmlrpc/tls/GoSSLTrust.h"

#include <openssl/bio.h>
#include <openssl/ssl.h>

HRESULT CSSLMethodEncryption::EncryptBuff(const BYTE* input, LONG inputLength, BYTE* output, LONG* size,
                                          GoTlsRecord* tls)
{
    if (!IsUsable(input, inputLength, output, size) || tls == nullptr || tls->ssl == nullptr ||
        tls->writeBio == nullptr) {
        return E_FAIL;
    }
    if (tls->retry == 0) {
        const int written = SSL_write(tls->ssl, input, inputLength);
        if (written < 1) {
            GoLogErrorText("CSSLMethodEncryption::EncryptBuff : SSL_write failed. err=", written);
            GoLogSSLErrors();
            return E_FAIL;
        }
    }
    const auto pending = static_cast<LONG>(BIO_ctrl_pending(tls->writeBio));
    // With 1200 bytes pending and *size 1024, *size becomes 1200 and nothing is read, so the
    // records stay in the BIO for the retry.
    if (*size < pending) {
        *size = pending;
        return TYPE_E_BUFFERTOOSMALL;
    }
    // Reading exactly the pending count empties the write BIO, so the next block starts with no
    // leftover records.
    const int read = BIO_read(tls->writeBio, output, pending);
    if (read < 1) {
        GoLogErrorText("CSSLMethodEncryption::EncryptBuff : BIO_read failed. err=", read);
        return E_FAIL;
    }
    *size = read;
    return S_OK;
}

HRESULT CSSLMethodEncryption::DecryptBuff(const BYTE* input, LONG inputLength, BYTE* output, LONG* size,
                                          GoTlsRecord* tls)
{
    if (!IsUsable(input, inputLength, output, size) || tls == nullptr || tls->ssl == nullptr ||
        tls->readBio == nullptr) {
        return E_FAIL;
    }
    if (tls->retry == 0) {
        const int written = BIO_write(tls->readBio, input, inputLength);
        if (written < 1) {
            GoLogErrorText("CSSLMethodEncryption::EncryptBuff : BIO_write failed. err=", written);
            return E_FAIL;
        }
    }
    const auto pending = static_cast<LONG>(BIO_ctrl_pending(tls->readBio));
    if (*size < pending) {
        *size = pending;
        return TYPE_E_BUFFERTOOSMALL;
    }
    // A body may hold several records: the plain bytes of all of them, which
    // are never more than their encrypted bytes.
    LONG produced = 0;
    while (produced < pending) {
        const int read = SSL_read(tls->ssl, output + produced, pending - produced);
        // SSL_read returns less than 1 once no complete record is left, so the loop stops and a
        // partial record stays buffered for the next body.
        if (read < 1) break;
        produced += read;
    }
    // A body that yields no plain byte at all is reported as a failure.
    if (produced < 1) {
        GoLogErrorText("CSSLMethodEncryption::EncryptBuff : SSL_read failed. err=", produced);
        GoLogSSLErrors();
        return E_FAIL;
    }
    *size = produced;
    return S_OK;
}
