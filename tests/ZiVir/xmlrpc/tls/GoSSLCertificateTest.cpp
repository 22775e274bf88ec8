// covers CSSLCertificate (signing included), GoSSLCertificateManager
// (look-ups by thumbprint, generation, PKCS#12, installation), the
// certificate store stand-in as they use it, GoASN1TimeToTime64 and
// CGoSSLCertificateRoleList.
#include "ZiVir/rtl/system/GoRegKey.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/xmlrpc/tls/GoASN1Time.h"
#include "ZiVir/xmlrpc/tls/GoSSLCertificateRoleList.h"
#include "platform/CertStore.h"
#include "platform/Registry.h"
#include "tests/ZiVir/xmlrpc/TestCertificates.h"
#include "tests/support/TestChildProcess.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestRegistryFolder.h"
#include "tests/support/TestXmlBytes.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using vmtest::GetTestCertificates;
using vmtest::Thumbprint;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector, because
// the stream then yields no characters at all.
std::vector<BYTE> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Fixture for tests that use the certificate stores and PKCS#12 files. m_folder is built anew for
// each test, and its Dir() also holds the files those tests write.
class CertificateStoreTest : public testing::Test {
protected:
    vmtest::TestRegistryFolder m_folder{"vm-certs"};

    // Opens the named store with the same flag values as the look-ups here, and returns its
    // entries' thumbprints in List order. Callers compare the result with one-element vectors, so
    // one extra or missing entry fails.
    std::vector<std::string> StoreContent(const char* name)
    {
        vmplat::CertStore store;
        EXPECT_EQ(0u, store.Open(true, name, false));
        std::vector<std::string> thumbprints;
        for (const auto& entry : store.List()) thumbprints.push_back(entry.thumbprint);
        return thumbprints;
    }
    // Counts every entry in the test folder. A failed write must not change this count, so no side
    // file may be left behind.
    std::size_t FolderEntries() const
    {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(m_folder.Dir()), {}));
    }
};

// Both certificates issued from the shared test set must be signed by the CA's key, name the CA as
// issuer and use SHA-256 with RSA. Each must also run exactly 3650 days from notBefore to
// notAfter.
TEST(SSLCertificateGeneration, ClientCertificatesVerifyAgainstTheirCaForTenYearsWithSha256)
{
    const vmtest::TestCertificates& c = GetTestCertificates();
    for (CSSLCertificate* made : {c.client.Get(), c.server.Get()}) {
        X509* certificate = made->GetCertificate();
        ASSERT_NE(nullptr, certificate);
        EXPECT_EQ(1, X509_verify(certificate, X509_get0_pubkey(c.ca->GetCertificate())));
        EXPECT_EQ(0, X509_NAME_cmp(X509_get_issuer_name(certificate), X509_get_subject_name(c.ca->GetCertificate())));
        // ASN1_TIME_diff splits the validity span into whole days plus leftover seconds. Ten
        // 365-day years give 3650 days and 0 seconds, so no leap days are added.
        int days = 0, seconds = 0;
        ASSERT_EQ(1,
                  ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(certificate), X509_get0_notAfter(certificate)));
        EXPECT_EQ(3650, days);
        EXPECT_EQ(0, seconds);
        EXPECT_EQ(NID_sha256WithRSAEncryption, X509_get_signature_nid(certificate));
        // The pointers are compared, not the contents, so the first chain entry must be the CA's
        // very X509 object.
        EXPECT_EQ(c.ca->GetCertificate(), made->GetFirstChainCertificate());
        std::string organisation;
        EXPECT_TRUE(made->GetSubjectEntry(NID_organizationName, organisation));
        EXPECT_EQ("Quillmere", organisation);
    }
    LONGLONG expiry = 0;
    ASSERT_TRUE(c.client->GetExpiryTime(expiry));
    // The expiry is in seconds since the epoch: now plus 3650 × 86400 = 315360000 seconds. The
    // hour of tolerance covers the time between generating the shared certificates and this check.
    EXPECT_NEAR(static_cast<double>(std::time(nullptr) + 315360000LL), static_cast<double>(expiry), 3600.0);
    std::string expiryText;
    ASSERT_TRUE(c.client->GetExpiryText(expiryText));
    // The text must be two one- or two-digit numbers without a leading zero, a four-digit year
    // starting with 20, then hours and minutes. The regex does not check which number is the
    // month.
    EXPECT_TRUE(std::regex_match(expiryText, std::regex("[1-9][0-9]?/[1-9][0-9]?/20[0-9]{2} [0-9]{1,2}:[0-9]{1,2}")))
        << expiryText;
    // A subject entry that does not exist gives false and clears the output string. The earlier
    // value "left" must not survive.
    std::string missing = "left";
    EXPECT_FALSE(c.client->GetSubjectEntry(NID_certificate_issuer, missing));
    EXPECT_EQ("", missing);
    EXPECT_EQ(NID_sha256WithRSAEncryption, X509_get_signature_nid(c.ca->GetCertificate()));
}

// For each generated kind this table lists the extensions it must carry. The extension count is
// exact, so any extension added to or dropped from generation breaks this test.
TEST(SSLCertificateGeneration, EachKindCarriesItsExtensions)
{
    const vmtest::TestCertificates& c = GetTestCertificates();
    struct Row {
        const char* name;
        X509* certificate;
        bool ca;
        bool keyCertSign;        // keyUsage, present only for the CA
        std::set<int> purposes;  // extendedKeyUsage
        // These are the bits that must be set in the Netscape certificate-type bit string: 0 is
        // SSL client, 1 is SSL server and 5 is SSL CA. Every other bit from 0 to 7 must be clear.
        std::vector<int> nsCertTypeBits;
        int extensions;
    };
    const Row rows[] = {
        {"CA", c.ca->GetCertificate(), true, true, {NID_server_auth, NID_client_auth}, {5}, 7},
        {"client", c.client->GetCertificate(), false, false, {NID_client_auth, NID_server_auth}, {0, 1}, 6},
        {"server", c.server->GetCertificate(), false, false, {NID_server_auth, NID_client_auth}, {0, 1}, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        X509* certificate = row.certificate;
        EXPECT_EQ(row.extensions, X509_get_ext_count(certificate));

        auto* constraints =
            static_cast<BASIC_CONSTRAINTS*>(X509_get_ext_d2i(certificate, NID_basic_constraints, nullptr, nullptr));
        ASSERT_NE(nullptr, constraints);
        // Every kind carries basicConstraints, but its CA flag may be set only on the CA row.
        EXPECT_EQ(row.ca, constraints->ca != 0);
        BASIC_CONSTRAINTS_free(constraints);

        auto* usage = static_cast<ASN1_BIT_STRING*>(X509_get_ext_d2i(certificate, NID_key_usage, nullptr, nullptr));
        // keyUsage must exist exactly when the row expects it. Only bit 5 is then inspected, so
        // the other usage bits are not pinned.
        EXPECT_EQ(row.keyCertSign, usage != nullptr);
        if (usage != nullptr) {
            EXPECT_EQ(1, ASN1_BIT_STRING_get_bit(usage, 5));  // keyCertSign
            ASN1_BIT_STRING_free(usage);
        }

        auto* purposes =
            static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(certificate, NID_ext_key_usage, nullptr, nullptr));
        ASSERT_NE(nullptr, purposes);
        std::set<int> found;
        // The purposes are collected into a set, so their order inside the extension does not
        // matter. The client row lists them in a different order and still matches.
        for (int i = 0; i < sk_ASN1_OBJECT_num(purposes); ++i)
            found.insert(OBJ_obj2nid(sk_ASN1_OBJECT_value(purposes, i)));
        EXPECT_EQ(row.purposes, found);
        EXTENDED_KEY_USAGE_free(purposes);

        auto* authority = static_cast<AUTHORITY_KEYID*>(
            X509_get_ext_d2i(certificate, NID_authority_key_identifier, nullptr, nullptr));
        ASSERT_NE(nullptr, authority);
        // The authority key identifier must carry a key id, not only an issuer name and serial.
        // The subject key identifier must also exist.
        EXPECT_NE(nullptr, authority->keyid);
        AUTHORITY_KEYID_free(authority);
        EXPECT_NE(nullptr, X509_get0_subject_key_id(certificate));

        auto* types =
            static_cast<ASN1_BIT_STRING*>(X509_get_ext_d2i(certificate, NID_netscape_cert_type, nullptr, nullptr));
        ASSERT_NE(nullptr, types);
        // All eight bits of the first byte are checked against the list. An extra type bit fails
        // just as a missing one does.
        for (int bit = 0; bit < 8; ++bit) {
            const bool expected =
                std::find(row.nsCertTypeBits.begin(), row.nsCertTypeBits.end(), bit) != row.nsCertTypeBits.end();
            EXPECT_EQ(expected ? 1 : 0, ASN1_BIT_STRING_get_bit(types, bit)) << "bit " << bit;
        }
        ASN1_BIT_STRING_free(types);

        auto* comment =
            static_cast<ASN1_IA5STRING*>(X509_get_ext_d2i(certificate, NID_netscape_comment, nullptr, nullptr));
        ASSERT_NE(nullptr, comment);
        // The comment is compared using its explicit ASN.1 length, because the data of an
        // ASN1_STRING is not read as a terminated C string.
        EXPECT_EQ(
            "OpenSSL Generated Certificate",
            std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(comment)), ASN1_STRING_length(comment)));
        ASN1_IA5STRING_free(comment);
    }
}

// Generation with a CA that holds no certificate returns E_FAIL and logs why. The target keeps the
// thumbprint from its earlier successful generation.
TEST(SSLCertificateGeneration, AnEmptyCaLeavesTheTargetAsItWas)
{
    vmtest::TestLogCapture log;
    const vmtest::TestCertificates& c = GetTestCertificates();
    auto target = CGoRefPtr<CSSLCertificate>::Adopt(new CSSLCertificate);
    GoSSLCertificateManager manager;
    ASSERT_EQ(S_OK, manager.GenerateClientSSLCertificate(target.Get(), c.ca.Get(), "Kept", 9));
    const std::string before = Thumbprint(*target);
    CSSLCertificate empty;
    EXPECT_EQ(E_FAIL, manager.GenerateClientSSLCertificate(target.Get(), &empty, "Lost", 10));
    EXPECT_EQ(before, Thumbprint(*target));
    EXPECT_NE(std::string::npos, log.Take().find("because CA does not exist."));
    std::string none = "x";
    // An empty certificate has no SHA-1 digest: the call returns false and empties the string that
    // was passed in.
    EXPECT_FALSE(empty.GetDigestSHA1(none));
    EXPECT_EQ("", none);
}

// Signs binary data with the client's key, then checks the PKCS#7 result three ways: it parses as
// a single structure, it verifies against the issuing CA with the content unchanged, and an
// unrelated CA rejects it.
TEST(SSLCertificateSigning, SignedDataVerifiesAgainstTheCaAndComesBackByteForByte)
{
    const vmtest::TestCertificates& c = GetTestCertificates();
    // Line ends and a zero byte: a text-mode signature would change them.
    const std::string data("line one\nline two\r\n\0tail\n", 26);
    std::vector<BYTE> der;
    // SignData returns the length of the DER it produced, and it resizes der to exactly that many
    // bytes.
    const int written = c.client->SignData(reinterpret_cast<const BYTE*>(data.data()), data.size(), der);
    ASSERT_GT(written, 0);
    ASSERT_EQ(static_cast<std::size_t>(written), der.size());

    const unsigned char* p = der.data();
    PKCS7* pkcs7 = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
    ASSERT_NE(nullptr, pkcs7);
    // d2i_PKCS7 moves p past the bytes it parsed. Ending exactly at the buffer's end shows the
    // output holds one PKCS#7 structure with no trailing bytes.
    EXPECT_EQ(der.data() + der.size(), p);
    ASSERT_TRUE(PKCS7_type_is_signed(pkcs7));
    EXPECT_EQ(2, sk_X509_num(pkcs7->d.sign->cert));  // the signer and its CA

    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, c.ca->GetCertificate());
    X509_STORE_set_purpose(store, X509_PURPOSE_ANY);  // a TLS certificate, not an S/MIME one
    BIO* content = BIO_new(BIO_s_mem());
    // The content is embedded, so the detached-data argument is null. PKCS7_BINARY verifies the
    // bytes as they are, without converting line ends, and the recovered content is written into
    // the memory BIO.
    EXPECT_EQ(1, PKCS7_verify(pkcs7, nullptr, store, nullptr, content, PKCS7_BINARY));
    char* bytes = nullptr;
    // BIO_get_mem_data returns the length and a pointer into the BIO's own buffer. That pointer
    // stays usable only until BIO_free below.
    const long length = BIO_get_mem_data(content, &bytes);
    EXPECT_EQ(data, std::string(bytes, static_cast<std::size_t>(length)));

    // A CA that did not issue the signer does not vouch for it.
    X509_STORE* otherStore = X509_STORE_new();
    X509_STORE_add_cert(otherStore, c.otherCa->GetCertificate());
    X509_STORE_set_purpose(otherStore, X509_PURPOSE_ANY);
    // Any result other than 1 counts as a refusal. The error queue is then cleared so this
    // expected failure does not show up in later OpenSSL calls on this thread.
    EXPECT_NE(1, PKCS7_verify(pkcs7, nullptr, otherStore, nullptr, nullptr, PKCS7_BINARY));
    ERR_clear_error();
    X509_STORE_free(otherStore);
    BIO_free(content);
    X509_STORE_free(store);
    PKCS7_free(pkcs7);
}

TEST(SSLCertificateSigning, WithoutKeyNothingIsSigned)
{
    vmtest::TestLogCapture log;
    const vmtest::TestCertificates& c = GetTestCertificates();
    CSSLCertificate certificateOnly;
    // The certificate gets its own reference before Assign, as before every Assign in this file.
    // The shared test set keeps its reference either way.
    X509_up_ref(c.client->GetCertificate());
    certificateOnly.Assign(c.client->GetCertificate(), nullptr, nullptr);
    CSSLCertificate empty;
    const BYTE data[] = {1, 2, 3};
    for (const CSSLCertificate* signer : {&certificateOnly, &empty}) {
        // Brace initialisation gives der one element, the value 9. The check below therefore shows
        // that a failed signing clears the vector, not merely that it was never filled.
        std::vector<BYTE> der{9};
        // Failure is reported as zero or less. Both a certificate with no key and a fully empty
        // object must fail this way.
        EXPECT_LE(signer->SignData(data, sizeof data, der), 0);
        EXPECT_TRUE(der.empty());
    }
    // No data at all is still data to sign.
    std::vector<BYTE> der;
    EXPECT_GT(c.client->SignData(nullptr, 0, der), 0);
}

// Round-trips the client through PKCS#12 export and import, then checks how the password governs
// later imports: an explicit password, bytes that are not PKCS#12, and a password set in the
// machine settings.
TEST_F(CertificateStoreTest, ExportAndImportGiveTheSameCertificateKeyAndChain)
{
    vmtest::TestLogCapture log;
    const vmtest::TestCertificates& c = GetTestCertificates();
    GoSSLCertificateManager manager;
    std::vector<BYTE> exported;
    ASSERT_EQ(S_OK, manager.ExportCertificate(c.client.Get(), exported));
    auto imported = CGoRefPtr<CSSLCertificate>::Adopt(new CSSLCertificate);
    ASSERT_EQ(S_OK, manager.ImportCertificate(imported.Get(), exported));
    EXPECT_EQ(Thumbprint(*c.client), Thumbprint(*imported));
    // EVP_PKEY_eq returns 1 only when the two keys match, so the import restored the client's own
    // key.
    EXPECT_EQ(1, EVP_PKEY_eq(c.client->GetPrivateKey(), imported->GetPrivateKey()));
    ASSERT_NE(nullptr, imported->GetFirstChainCertificate());
    // X509_cmp returns 0 for identical certificates, so the chain's first entry survived the round
    // trip as the CA.
    EXPECT_EQ(0, X509_cmp(c.ca->GetCertificate(), imported->GetFirstChainCertificate()));

    // Data of another password: 0x80070056, the target untouched.
    std::vector<BYTE> foreign;
    ASSERT_EQ(S_OK, manager.ExportCertificate(c.server.Get(), "another password", foreign, true));
    EXPECT_EQ(MakeHResult(0x80070056u), manager.ImportCertificate(imported.Get(), foreign));
    EXPECT_EQ(Thumbprint(*c.client), Thumbprint(*imported));
    // Bytes that are not PKCS#12 give E_FAIL. This differs from the wrong-password code, so a
    // caller can tell bad data from a bad password.
    EXPECT_EQ(E_FAIL, manager.ImportCertificate(imported.Get(), std::string("not pkcs12")));

    // The password is a machine setting: data of the default no longer opens.
    {
        CGoRegKey settings;
        ASSERT_TRUE(settings.Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Quillmere\\XmlRpc", KEY_ALL_ACCESS));
        ASSERT_TRUE(settings.SetStringValue(L"CertificatePassword", "set by the administrator"));
    }
    // Once the value is written, the transport password getter returns it at once. No cached
    // default is used.
    EXPECT_EQ("set by the administrator", GoGetTransportCertificatePassword());
    EXPECT_EQ(MakeHResult(0x80070056u), manager.ImportCertificate(imported.Get(), exported));
    const std::string logged = log.Take();
    // Neither the configured password nor the explicit one may appear anywhere in the captured
    // log, failure paths included.
    EXPECT_EQ(std::string::npos, logged.find("set by the administrator"));
    EXPECT_EQ(std::string::npos, logged.find("another password"));
}

TEST_F(CertificateStoreTest, InstallingThreeCertificatesFillsCaRootAndMyAndMayBeRepeated)
{
    const vmtest::TestCertificates& c = GetTestCertificates();
    // The client with its CA and a second, unrelated certificate as chain.
    X509_up_ref(c.client->GetCertificate());
    EVP_PKEY_up_ref(c.client->GetPrivateKey());
    // The chain stack holds two entries, each pushed with its own reference: the client's issuing
    // CA first, then the unrelated CA.
    STACK_OF(X509)* chain = sk_X509_new_null();
    for (CSSLCertificate* link : {c.ca.Get(), c.otherCa.Get()}) {
        X509_up_ref(link->GetCertificate());
        sk_X509_push(chain, link->GetCertificate());
    }
    auto three = CGoRefPtr<CSSLCertificate>::Adopt(new CSSLCertificate);
    three->Assign(c.client->GetCertificate(), c.client->GetPrivateKey(), chain);

    GoSSLCertificateManager manager;
    // With this two-entry chain, the checks below expect the first entry in CA, the second in ROOT
    // and the leaf in MY. With a one-entry chain, as in later tests, the CA goes to ROOT.
    ASSERT_EQ(S_OK, manager.InstallSSLCertificateToStore(three.Get(), true));
    EXPECT_EQ(std::vector<std::string>{Thumbprint(*c.ca)}, StoreContent("CA"));
    EXPECT_EQ(std::vector<std::string>{Thumbprint(*c.otherCa)}, StoreContent("ROOT"));
    EXPECT_EQ(std::vector<std::string>{Thumbprint(*c.client)}, StoreContent("MY"));
    // Installing the same certificate again must still return S_OK, even though every entry from
    // the first install is already present.
    EXPECT_EQ(S_OK, manager.InstallSSLCertificateToStore(three.Get(), true));

    // The key is the owner's alone.
    vmplat::CertStore my;
    ASSERT_EQ(0u, my.Open(true, "MY", false));
    struct stat key {};
    // The key file sits in the MY store's folder, named after the certificate's thumbprint with a
    // .key suffix. Only the permission bits are compared.
    ASSERT_EQ(0, stat((my.GetFolder() + "/" + Thumbprint(*c.client) + ".key").c_str(), &key));
    // The key file must be 0600 and its folder 0700 below, so no group or other user can read the
    // key.
    EXPECT_EQ(0600u, key.st_mode & 0777);
    struct stat folder {};
    ASSERT_EQ(0, stat(my.GetFolder().c_str(), &folder));
    EXPECT_EQ(0700u, folder.st_mode & 0777);
}

// A certificate, with the key unless it is null, put into a store as it is.
void PutIntoStore(const char* name, X509* certificate, EVP_PKEY* key)
{
    vmplat::CertStore store;
    ASSERT_EQ(0u, store.Open(true, name, true));
    vmplat::CertStoreEntry entry;
    // With a null output, i2d_X509 returns the encoded size. The second call writes into the
    // buffer sized from that and advances p, not the vector's own pointer.
    entry.certificate.resize(static_cast<std::size_t>(i2d_X509(certificate, nullptr)));
    unsigned char* p = entry.certificate.data();
    i2d_X509(certificate, &p);
    if (key != nullptr) {
        entry.privateKey.resize(static_cast<std::size_t>(i2d_PrivateKey(key, nullptr)));
        p = entry.privateKey.data();
        i2d_PrivateKey(key, &p);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The thumbprint is the lower-case hex of the SHA-1 digest. Each byte becomes its high nibble
    // then its low nibble, for example 0xA7 becomes "a7", so 20 bytes give 40 characters.
    X509_digest(certificate, EVP_sha1(), digest, &length);
    for (unsigned int i = 0; i < length; ++i) {
        static const char kHex[] = "0123456789abcdef";
        entry.thumbprint += kHex[digest[i] >> 4];
        entry.thumbprint += kHex[digest[i] & 15];
    }
    // A return of 0 from Add is taken as success, the same way Open is checked above.
    ASSERT_EQ(0u, store.Add(entry));
}

// Gives the upper-case hex of the certificate's MD5 digest, 16 bytes as 32 characters. It shows
// that look-ups accept an MD5 thumbprint in upper case.
std::string Md5Text(X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    X509_digest(certificate, EVP_md5(), digest, &length);
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        static const char kHex[] = "0123456789ABCDEF";
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

// One thumbprint input for the look-up. loads tells whether it must succeed, and logged is text
// the log must contain when it fails.
struct ThumbprintCase {
    const char* name;
    std::string text;
    bool loads;
    const char* logged;
};

TEST_F(CertificateStoreTest, ThumbprintsAreDecodedWithinTheBufferAndLookedUpByLength)
{
    const vmtest::TestCertificates& c = GetTestCertificates();
    GoSSLCertificateManager manager;
    ASSERT_EQ(S_OK, manager.InstallSSLCertificateToStore(c.server.Get(), true));
    const std::string sha1 = Thumbprint(*c.server);
    std::string mixed = sha1;
    // Upper-cases the characters at even positions only, so hex letters there become capitals
    // while their neighbours stay lower case.
    for (std::size_t i = 0; i < mixed.size(); i += 2) mixed[i] = static_cast<char>(std::toupper(mixed[i]));
    // An odd count of digits decodes its last digit alone, as byte 0x0N; the
    // digit is chosen so that byte is never the real one (a thumbprint
    // ending in "00" would otherwise be found by its first 39 digits).
    const std::string odd = sha1.substr(0, 38) + (sha1.ends_with("00") ? "1" : "0");
    const ThumbprintCase cases[] = {
        {"sha-1", sha1, true, nullptr},
        {"mixed case", mixed, true, nullptr},
        {"md5", Md5Text(c.server->GetCertificate()), true, nullptr},
        {"odd", odd, false, "Can't find certificate with thumbprint: "},
        {"longer than the buffer", std::string(300, 'a'), false, "Can't find certificate with thumbprint: "},
        {"not hex", "zz" + sha1.substr(2), false, "Can't find certificate with thumbprint: "},
        {"empty", "", false, "because thumbprint is invalid."},
    };
    for (const ThumbprintCase& t : cases) {
        SCOPED_TRACE(t.name);
        vmtest::TestLogCapture log;
        auto target = CGoRefPtr<CSSLCertificate>::Adopt(new CSSLCertificate);
        const HRESULT hr = manager.LoadSSLCertificateChain(true, t.text, target.Get());
        if (t.loads) {
            ASSERT_EQ(S_OK, hr);
            // Every accepted form finds the same certificate, the MD5 one included. The check
            // compares its SHA-1 thumbprint.
            EXPECT_EQ(sha1, Thumbprint(*target));
            ASSERT_NE(nullptr, target->GetPrivateKey());
            ASSERT_NE(nullptr, target->GetFirstChainCertificate());
            EXPECT_EQ(0, X509_cmp(c.ca->GetCertificate(), target->GetFirstChainCertificate()));
        } else {
            EXPECT_EQ(E_FAIL, hr);
            // On failure the fresh target gets no certificate at all.
            EXPECT_EQ(nullptr, target->GetCertificate());
            EXPECT_NE(std::string::npos, log.Take().find(t.logged));
        }
    }
    std::vector<BYTE> bytes;
    // Decoding stops at 64 bytes and still reports success: 300 digits would be 150 bytes, but 64
    // come back.
    EXPECT_TRUE(GoDecodeThumbprint(std::string(300, 'a'), bytes));
    EXPECT_EQ(64u, bytes.size());
    // With an odd digit count the last digit is decoded alone, so "abc" gives 0xab followed by
    // 0x0c.
    EXPECT_TRUE(GoDecodeThumbprint("abc", bytes));
    EXPECT_EQ((std::vector<BYTE>{0xab, 0x0c}), bytes);
}

TEST_F(CertificateStoreTest, TheChainLookUpRefusesAnExpiredCertificateAndAnUntrustedRoot)
{
    const vmtest::TestCertificates& c = GetTestCertificates();
    GoSSLCertificateManager manager;
    ASSERT_EQ(S_OK, manager.InstallSSLCertificateToStore(c.server.Get(), true));  // the CA goes to "ROOT"

    // This copy of the client certificate was valid from two hours ago until one hour ago. It is
    // re-signed by the CA so that only its dates are wrong.
    X509* expired = X509_dup(c.client->GetCertificate());
    X509_gmtime_adj(X509_getm_notBefore(expired), -7200);
    X509_gmtime_adj(X509_getm_notAfter(expired), -3600);
    ASSERT_GT(X509_sign(expired, c.ca->GetPrivateKey(), EVP_sha256()), 0);
    PutIntoStore("MY", expired, c.client->GetPrivateKey());
    // The stranger is stored with its key, so the look-up finds it and has the key. Only its chain
    // to ROOT can fail.
    PutIntoStore("MY", c.stranger->GetCertificate(), c.stranger->GetPrivateKey());

    // Both certificates are found by thumbprint and have keys in MY, so each fails only at the
    // chain check: one on its dates, the other on its root.
    for (X509* refused : {expired, c.stranger->GetCertificate()}) {
        vmtest::TestLogCapture log;
        auto stranger = CGoRefPtr<CSSLCertificate>::Adopt(new CSSLCertificate);
        X509_up_ref(refused);
        // The holder exists only to compute the thumbprint. It gets the certificate without a key
        // or a chain.
        stranger->Assign(refused, nullptr, nullptr);
        auto target = CGoRefPtr<CSSLCertificate>::Adopt(new CSSLCertificate);
        EXPECT_EQ(E_FAIL, manager.LoadSSLCertificateChain(true, Thumbprint(*stranger), target.Get()));
        EXPECT_NE(std::string::npos, log.Take().find("Can't find certificate chain for cert: "));
    }
    X509_free(expired);
}

TEST_F(CertificateStoreTest, TheChainLookUpNeedsTheKeyAndGivesASelfSignedCertificateNoChain)
{
    const vmtest::TestCertificates& c = GetTestCertificates();
    GoSSLCertificateManager manager;
    ASSERT_EQ(S_OK, manager.InstallSSLCertificateToStore(c.server.Get(), true));  // the CA goes to "ROOT"
    // The client certificate is stored without a key. It can be found, but it cannot be
    // initialised, and that failure is the one logged.
    PutIntoStore("MY", c.client->GetCertificate(), nullptr);
    // The self-signed CA is stored in MY together with its key, so it can itself be loaded as a
    // certificate with a key.
    PutIntoStore("MY", c.ca->GetCertificate(), c.ca->GetPrivateKey());

    {
        vmtest::TestLogCapture log;
        auto target = CGoRefPtr<CSSLCertificate>::Adopt(new CSSLCertificate);
        EXPECT_EQ(E_FAIL, manager.LoadSSLCertificateChain(true, Thumbprint(*c.client), target.Get()));
        const std::string logged = log.Take();
        EXPECT_NE(std::string::npos,
                  logged.find("CGoSSLCertificateManager::LoadSSLCertificateChain() : Can't init certificate with "
                              "thumbprint: " +
                              Thumbprint(*c.client)))
            << logged;
        EXPECT_EQ(nullptr, target->GetCertificate());
    }
    auto target = CGoRefPtr<CSSLCertificate>::Adopt(new CSSLCertificate);
    ASSERT_EQ(S_OK, manager.LoadSSLCertificateChain(true, Thumbprint(*c.ca), target.Get()));
    EXPECT_EQ(Thumbprint(*c.ca), Thumbprint(*target));
    EXPECT_NE(nullptr, target->GetPrivateKey());
    ASSERT_NE(nullptr, target->GetChain());
    // A self-signed certificate gets a chain stack that exists but is empty. GetChain is non-null
    // with count 0, and GetFirstChainCertificate is null.
    EXPECT_EQ(0, sk_X509_num(target->GetChain()));
    EXPECT_EQ(nullptr, target->GetFirstChainCertificate());
}

// A copy of the certificate with its validity moved by the given seconds
// from now, signed again by the issuer's key.
X509* MovedInTime(X509* certificate, EVP_PKEY* issuerKey, long notBefore, long notAfter)
{
    // X509_dup gives the caller a new object that it must free. The two offsets are seconds from
    // now, applied with X509_gmtime_adj.
    X509* moved = X509_dup(certificate);
    X509_gmtime_adj(X509_getm_notBefore(moved), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(moved), notAfter);
    // Changing the dates spoils the old signature, so the copy is signed again. EXPECT is used
    // rather than ASSERT because gtest's ASSERT macros need a void function.
    EXPECT_GT(X509_sign(moved, issuerKey, EVP_sha256()), 0);
    return moved;
}

// A certificate with the subject of the given one but another's key: its
// name matches as issuer, its signature check does not.
X509* NameTwin(X509* certificate, EVP_PKEY* otherKey)
{
    X509* twin = X509_dup(certificate);
    // The copy gets the other key's public part and names its own subject as issuer, then is
    // signed with that other key. Its name matches the real CA, but a signature check made with
    // the real CA's key fails.
    X509_set_pubkey(twin, otherKey);
    X509_set_issuer_name(twin, X509_get_subject_name(certificate));
    EXPECT_GT(X509_sign(twin, otherKey, EVP_sha256()), 0);
    return twin;
}

// Wraps the certificate in a temporary holder so the Thumbprint helper can be used on it. The
// up-ref gives the holder a reference of its own, as before every Assign in this file.
std::string ThumbprintOf(X509* certificate)
{
    X509_up_ref(certificate);
    CSSLCertificate holder;
    holder.Assign(certificate, nullptr, nullptr);
    return Thumbprint(holder);
}

// withTarget and withCaTarget decide whether the real object or null is passed for each output.
struct CertificateAndCaCase {
    const char* name;
    std::string thumbprint;
    bool withTarget;
    bool withCaTarget;
    const char* logged;  // null: loads
};

// Loads a certificate from MY and its CA from ROOT by thumbprint, across ten cases. Decoy roots,
// certificates with wrong dates, a stranger and a keyless copy each make their own failure.
TEST_F(CertificateStoreTest, TheCertificateAndItsCaComeFromMyAndRoot)
{
    const vmtest::TestCertificates& c = GetTestCertificates();
    GoSSLCertificateManager manager;
    ASSERT_EQ(S_OK, manager.InstallSSLCertificateToStore(c.server.Get(), true));  // the CA goes to "ROOT"
    // Decoys in "ROOT" that carry the names of both CAs under a wrong key.
    X509* twinOfCa = NameTwin(c.ca->GetCertificate(), c.otherCa->GetPrivateKey());
    X509* twinOfOtherCa = NameTwin(c.otherCa->GetCertificate(), c.ca->GetPrivateKey());
    PutIntoStore("ROOT", twinOfCa, nullptr);
    PutIntoStore("ROOT", twinOfOtherCa, nullptr);
    // Copies of the client that were valid from two hours ago until an hour ago, and that become
    // valid in an hour and last until two hours from now. Both are signed by the real CA, so only
    // their dates are wrong.
    X509* expired = MovedInTime(c.client->GetCertificate(), c.ca->GetPrivateKey(), -7200, -3600);
    X509* notYetValid = MovedInTime(c.client->GetCertificate(), c.ca->GetPrivateKey(), 3600, 7200);
    PutIntoStore("MY", expired, c.client->GetPrivateKey());
    PutIntoStore("MY", notYetValid, c.client->GetPrivateKey());
    PutIntoStore("MY", c.stranger->GetCertificate(), c.stranger->GetPrivateKey());
    // The client itself is stored without a key. It is found and its chain verifies, but it fails
    // when initialised.
    PutIntoStore("MY", c.client->GetCertificate(), nullptr);

    const std::string server = Thumbprint(*c.server);
    const std::string prefix = "CGoSSLCertificateManager::LoadSSLCertificateAndHisCAFromStore() : ";
    const CertificateAndCaCase cases[] = {
        {"sha-1", server, true, true, nullptr},
        {"md5", Md5Text(c.server->GetCertificate()), true, true, nullptr},
        {"empty thumbprint", "", true, true,
         "GoSSLCertificateManager::LoadSSLCertificateAndHisCAFromStore() : Can't load certificate, because "
         "thumbprint is invalid."},
        {"no target", server, false, true,
         "GoSSLCertificateManager::LoadSSLCertificateAndHisCAFromStore() : Can't load certificate, cert = NULL"},
        {"no CA target", server, true, false,
         "GoSSLCertificateManager::LoadSSLCertificateAndHisCAFromStore() : Can't load certificate, cert = NULL"},
        {"unknown", std::string(40, 'a'), true, true, "Can't find certificate with thumbprint: aaaa"},
        {"expired", ThumbprintOf(expired), true, true, "Filed verify certificate with thumbprint: "},
        {"not yet valid", ThumbprintOf(notYetValid), true, true, "Filed verify certificate with thumbprint: "},
        {"issuer not in ROOT", Thumbprint(*c.stranger), true, true, "Can't find CA certificate for: "},
        {"no key", Thumbprint(*c.client), true, true, "Can't init certificate with thumbprint: "},
    };
    for (const CertificateAndCaCase& t : cases) {
        SCOPED_TRACE(t.name);
        vmtest::TestLogCapture log;
        // Both targets hold something beforehand: only a success replaces it.
        auto target = CGoRefPtr<CSSLCertificate>::Adopt(new CSSLCertificate);
        auto caTarget = CGoRefPtr<CSSLCertificate>::Adopt(new CSSLCertificate);
        for (CSSLCertificate* held : {target.Get(), caTarget.Get()}) {
            X509_up_ref(c.otherCa->GetCertificate());
            held->Assign(c.otherCa->GetCertificate(), nullptr, nullptr);
        }
        const HRESULT hr = manager.LoadSSLCertificateAndHisCAFromStore(
            true, t.thumbprint, t.withTarget ? target.Get() : nullptr, t.withCaTarget ? caTarget.Get() : nullptr);
        if (t.logged == nullptr) {
            ASSERT_EQ(S_OK, hr);
            EXPECT_EQ(server, Thumbprint(*target));
            ASSERT_NE(nullptr, target->GetPrivateKey());
            // X509_check_private_key proves the loaded key belongs to the loaded certificate, not
            // just that some key is present.
            EXPECT_EQ(1, X509_check_private_key(target->GetCertificate(), target->GetPrivateKey()));
            EXPECT_EQ(Thumbprint(*c.ca), Thumbprint(*caTarget));
            // The CA target holds the certificate only, with no private key.
            EXPECT_EQ(nullptr, caTarget->GetPrivateKey());
            continue;
        }
        EXPECT_EQ(E_FAIL, hr);
        const std::string logged = log.Take();
        // rfind with position 0 checks whether the text starts with "GoSSLCertificateManager::".
        // Such texts are searched as they stand, while the others are searched after prefix.
        const bool whole = std::string(t.logged).rfind("GoSSLCertificateManager::", 0) == 0;
        EXPECT_NE(std::string::npos, logged.find(whole ? std::string(t.logged) : prefix + t.logged)) << logged;
        // Every failure leaves both targets holding otherCa, so no partial result is written, not
        // even to the certificate target alone.
        EXPECT_EQ(Thumbprint(*c.otherCa), Thumbprint(*target));
        EXPECT_EQ(Thumbprint(*c.otherCa), Thumbprint(*caTarget));
    }
    // PutIntoStore stored DER encodings, so these X509 objects are no longer needed and are freed
    // here.
    for (X509* made : {twinOfCa, twinOfOtherCa, expired, notYetValid}) X509_free(made);
}

TEST_F(CertificateStoreTest, Pkcs12FilesAndTheirPassword)
{
    const vmtest::TestCertificates& c = GetTestCertificates();
    GoSSLCertificateManager manager;
    const std::string path = m_folder.Dir() + "/server.p12";
    ASSERT_EQ(S_OK, manager.WriteSSLCertificateToFilePKCS12(c.server.Get(), path, "file password"));
    EXPECT_EQ(S_OK, manager.VerifySSLCertificatePassword(path, "file password"));
    // A wrong password gives the same code as a wrong password on import, while a missing file
    // gives E_FAIL. Callers can tell the two apart.
    EXPECT_EQ(MakeHResult(0x80070056u), manager.VerifySSLCertificatePassword(path, "wrong"));
    EXPECT_EQ(E_FAIL, manager.VerifySSLCertificatePassword(m_folder.Dir() + "/missing.p12", "file password"));
    auto loaded = CGoRefPtr<CSSLCertificate>::Adopt(new CSSLCertificate);
    EXPECT_EQ(MakeHResult(0x80070056u), manager.LoadSSLCertificateFromFilePKCS12(loaded.Get(), path, "wrong"));
    // A load with the wrong password leaves the target without a certificate.
    EXPECT_EQ(nullptr, loaded->GetCertificate());
    ASSERT_EQ(S_OK, manager.LoadSSLCertificateFromFilePKCS12(loaded.Get(), path, "file password"));
    EXPECT_EQ(Thumbprint(*c.server), Thumbprint(*loaded));
}

// Three ways to fail a PKCS#12 write: the folder does not exist, the path is a device, and a file
// may not grow past a size limit. Each must give E_FAIL, its own log line and a general line
// naming the path.
TEST_F(CertificateStoreTest, Pkcs12FilesThatCannotBeMadeOrWrittenAreLoggedApart)
{
    const vmtest::TestCertificates& c = GetTestCertificates();
    GoSSLCertificateManager manager;
    struct Case {
        std::string path;
        std::string logged;
    };
    const Case cases[] = {
        {m_folder.Dir() + "/no-such-folder/server.p12",
         "Failed to create file '" + m_folder.Dir() + "/no-such-folder/server.p12', error = 3"},
        // A device is no file of ours, even one that takes every write.
        {"/dev/full", "Failed to create file '/dev/full', error = 5"},
        // A file that may not grow as far as the data.
        {m_folder.Dir() + "/limited.p12",
         "Failed to write into file '" + m_folder.Dir() + "/limited.p12', error = 223"},
    };
    for (const Case& t : cases) {
        vmtest::TestLogCapture log;
        // Only the case whose path contains "limited" lowers the file-size limit. The other two
        // run with the process's usual limit.
        const bool limited = t.path.find("limited") != std::string::npos;
        // The limit holds for this process while the file is written; the
        // write past it fails with EFBIG instead of raising SIGXFSZ.
        rlimit previous{};
        // The old limit and the old SIGXFSZ handler are saved and put back straight after the
        // write, so the next cases and tests run as before.
        ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &previous));
        const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
        if (limited) {
            // The soft limit becomes 16 bytes and the hard limit is kept. Creating the file works,
            // but writing the PKCS#12 data past 16 bytes fails.
            const rlimit small{16, previous.rlim_max};
            ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
        }
        const HRESULT written = manager.WriteSSLCertificateToFilePKCS12(c.server.Get(), t.path, "file password");
        setrlimit(RLIMIT_FSIZE, &previous);
        signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(E_FAIL, written);
        const std::string logged = log.Take();
        EXPECT_NE(std::string::npos, logged.find(t.logged)) << logged;
        EXPECT_NE(std::string::npos,
                  logged.find("GoSSLCertificateManager::WriteSSLCertificateToFilePKCS12() : Can't write certificate "
                              "into file" +
                              t.path))
            << logged;
    }
}

// A PKCS#12 file is replaced whole: a write that fails half-way (here: the
// new file may not grow as far as its data) leaves the previous file as it
// was, and nothing beside it.
TEST_F(CertificateStoreTest, AFailedPkcs12WriteKeepsThePreviousFile)
{
    const vmtest::TestCertificates& c = GetTestCertificates();
    GoSSLCertificateManager manager;
    const std::string path = m_folder.Dir() + "/kept.p12";
    ASSERT_EQ(S_OK, manager.WriteSSLCertificateToFilePKCS12(c.server.Get(), path, "file password"));
    // The old bytes and the folder's entry count are taken before the failing write, for the
    // checks after it.
    const std::vector<BYTE> before = FileBytes(path);
    const std::size_t entries = FolderEntries();

    rlimit previous{};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &previous));
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    // The limit is half the existing file's size, so a new file of comparable size cannot be
    // written whole.
    const rlimit small{before.size() / 2, previous.rlim_max};
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    const HRESULT written = manager.WriteSSLCertificateToFilePKCS12(c.client.Get(), path, "other password");
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(E_FAIL, written);
    // The old bytes are unchanged and the entry count is the same, so no partial or temporary file
    // was left beside it.
    EXPECT_EQ(before, FileBytes(path));
    EXPECT_EQ(entries, FolderEntries());
    // The kept file still opens with its original password.
    EXPECT_EQ(S_OK, manager.VerifySSLCertificatePassword(path, "file password"));
}

// A PKCS#12 file is read and written only as a regular file at its own
// name: a folder there gives a failure (no exception), a FIFO never holds
// the call, and a link is not followed either way.
TEST_F(CertificateStoreTest, Pkcs12FilesAreOnlyRegularFilesAtTheirOwnName)
{
    const vmtest::TestCertificates& c = GetTestCertificates();
    GoSSLCertificateManager manager;
    const std::string target = m_folder.Dir() + "/target.p12";
    ASSERT_EQ(S_OK, manager.WriteSSLCertificateToFilePKCS12(c.server.Get(), target, "file password"));
    const std::vector<BYTE> before = FileBytes(target);
    struct Row {
        const char* name;
        // make creates a non-regular object at the given path and returns 0 on success, like the
        // system calls it wraps.
        std::function<int(const std::string& at)> make;
    };
    const Row rows[] = {
        {"folder", [](const std::string& at) { return ::mkdir(at.c_str(), 0700); }},
        {"FIFO", [](const std::string& at) { return ::mkfifo(at.c_str(), 0600); }},
        {"link", [&](const std::string& at) { return ::symlink(target.c_str(), at.c_str()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string at = m_folder.Dir() + "/" + row.name + ".p12";
        ASSERT_EQ(0, row.make(at));
        // FinishesInTime bounds the whole check. Opening a FIFO for reading would wait for a
        // writer, and no writer ever comes.
        EXPECT_TRUE(vmtest::FinishesInTime([&] {
            auto loaded = CGoRefPtr<CSSLCertificate>::Adopt(new CSSLCertificate);
            return manager.VerifySSLCertificatePassword(at, "file password") == E_FAIL &&
                   manager.LoadSSLCertificateFromFilePKCS12(loaded.Get(), at, "file password") == E_FAIL &&
                   loaded->GetCertificate() == nullptr &&
                   manager.WriteSSLCertificateToFilePKCS12(c.client.Get(), at, "other password") == E_FAIL;
        }));
    }
    // The link's target has the same bytes as before, so the write through link.p12 did not follow
    // the link.
    EXPECT_EQ(before, FileBytes(target));
}

// Installs the server, finds it and its CA by subject text, then deletes the server and checks
// that the same look-up now fails and is logged.
TEST_F(CertificateStoreTest, SubjectLookUpsAndTheDeletion)
{
    const vmtest::TestCertificates& c = GetTestCertificates();
    GoSSLCertificateManager manager;
    ASSERT_EQ(S_OK, manager.InstallSSLCertificateToStore(c.server.Get(), false));
    auto found = CGoRefPtr<CSSLCertificate>::Adopt(new CSSLCertificate);
    // The look-up by subject "CN=Test server" finds the server in MY together with its private
    // key.
    ASSERT_EQ(S_OK, manager.LoadSSLCertificateFromStore(found.Get(), "CN=Test server"));
    EXPECT_EQ(Thumbprint(*c.server), Thumbprint(*found));
    EXPECT_NE(nullptr, found->GetPrivateKey());
    // The CA look-up by "Test CA" reuses the same target. It replaces the server with the CA,
    // which comes back without a key.
    ASSERT_EQ(S_OK, manager.LoadCACertificateFromStore(found.Get(), "Test CA"));
    EXPECT_EQ(Thumbprint(*c.ca), Thumbprint(*found));
    EXPECT_EQ(nullptr, found->GetPrivateKey());
    vmtest::TestLogCapture log;
    // The deletion is by subject text in MY and is logged with that subject in quotes.
    EXPECT_EQ(S_OK, manager.DeleteSSLCertificateFromStore(false, "MY", "Test server"));
    EXPECT_EQ(E_FAIL, manager.LoadSSLCertificateFromStore(found.Get(), "Test server"));
    const std::string logged = log.Take();
    EXPECT_NE(std::string::npos, logged.find("The certificate 'Test server' has been deleted"));
    EXPECT_NE(std::string::npos,
              logged.find("GoSSLCertificateManager::LoadSSLCertificateFromStore() : Can't find certificate with "
                          "subject: Test server"));
    EXPECT_EQ(Thumbprint(*c.ca), Thumbprint(*found));  // untouched by the failed look-up
}

TEST(ASN1Time, UtcTimesAroundTheCenturyTurn)
{
    ASN1_TIME* time = ASN1_UTCTIME_new();
    LONGLONG value = -1;
    // Two-digit years up to 69 are read as 20xx and from 70 as 19xx. 2070-01-01 is 36525 days
    // after the epoch, and 36525 × 86400 = 3155760000, so one second less ends 2069, while
    // "700101000000Z" is 0.
    ASSERT_EQ(1, ASN1_UTCTIME_set_string(time, "691231235959Z"));
    ASSERT_TRUE(GoASN1TimeToTime64(time, &value));
    EXPECT_EQ(3155759999LL, value);  // the last second of 2069
    ASSERT_EQ(1, ASN1_UTCTIME_set_string(time, "700101000000Z"));
    ASSERT_TRUE(GoASN1TimeToTime64(time, &value));
    EXPECT_EQ(0, value);
    ASN1_TIME_free(time);
    // A null time returns false rather than writing a value.
    EXPECT_FALSE(GoASN1TimeToTime64(nullptr, &value));
}

TEST(SSLCertificateRoleList, WritesAgentAndConsoleHashes)
{
    CGoSSLCertificateRoleList list;
    CGoXmlDocument empty;
    // An empty list still writes successfully: one element named by the tag, with empty Agent and
    // Console children.
    EXPECT_TRUE(list.WriteSSLHashes(empty.GetBody(), "SSLHashes"));
    const std::string text = vmtest::XmlBytes(empty);
    EXPECT_NE(std::string::npos, text.find("<SSLHashes><Agent></Agent><Console></Console></SSLHashes>")) << text;

    list.Add({0, 0, kGoSSLRoleAgent, kGoSSLStateAccepted, "bb", 0, 0});
    list.Add({0, 0, kGoSSLRoleAgent, kGoSSLStateCurrent, "aa", 0, 0});
    list.Add({0, 0, kGoSSLRoleConsole, kGoSSLStateOther, "cc", 0, 0});
    CGoXmlDocument filled;
    list.WriteSSLHashes(filled.GetBody(), "SSLHashes");
    const std::string written = vmtest::XmlBytes(filled);
    // "aa", marked current, comes before "bb", marked accepted, even though it was added later.
    // The current entry is written first.
    EXPECT_LT(written.find(">aa<"), written.find(">bb<"));
    // A console entry in the Other state is not written at all.
    EXPECT_EQ(std::string::npos, written.find("cc"));
    CGoSSLCertificateRole current;
    list.GetCurrent(kGoSSLRoleConsole, current);
    // The console has no current entry, so GetCurrent leaves the thumbprint empty.
    EXPECT_EQ("", current.thumbprint);
}

}  // namespace
