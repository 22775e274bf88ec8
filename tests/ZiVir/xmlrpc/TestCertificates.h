// Certificates made at test time: a CA with a client and a server
// certificate signed by it, and a second CA with a client certificate that
// the first one's trust refuses. Made once per test program (key generation
// is slow); tests install them into a store of their own.
#pragma once

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/xmlrpc/tls/GoSSLCertificateManager.h"
#include "ZiVir/xmlrpc/tls/SSLCertificate.h"

#include <gtest/gtest.h>

namespace vmtest {

struct TestCertificates {
    CGoRefPtr<CSSLCertificate> ca;
    CGoRefPtr<CSSLCertificate> client;
    CGoRefPtr<CSSLCertificate> server;
    CGoRefPtr<CSSLCertificate> otherCa;
    CGoRefPtr<CSSLCertificate> stranger;  // signed by otherCa
};

inline const TestCertificates& GetTestCertificates()
{
    static const TestCertificates made = [] {
        TestCertificates c;
        GoSSLCertificateManager manager;
        for (auto* slot : {&c.ca, &c.client, &c.server, &c.otherCa, &c.stranger}) {
            *slot = CGoRefPtr<CSSLCertificate>::Adopt(new CSSLCertificate);
        }
        EXPECT_EQ(S_OK, manager.GenerateCACertificate(c.ca.Get(), "Test CA", 1));
        EXPECT_EQ(S_OK, manager.GenerateClientSSLCertificate(c.client.Get(), c.ca.Get(), "Test client", 2));
        EXPECT_EQ(S_OK, manager.GenerateServerSSLCertificate(c.server.Get(), c.ca.Get(), "Test server", 3));
        EXPECT_EQ(S_OK, manager.GenerateCACertificate(c.otherCa.Get(), "Other CA", 4));
        EXPECT_EQ(S_OK, manager.GenerateClientSSLCertificate(c.stranger.Get(), c.otherCa.Get(), "Stranger", 5));
        return c;
    }();
    return made;
}

inline std::string Thumbprint(const CSSLCertificate& certificate)
{
    std::string text;
    certificate.GetDigestSHA1(text);
    return text;
}

}  // namespace vmtest
