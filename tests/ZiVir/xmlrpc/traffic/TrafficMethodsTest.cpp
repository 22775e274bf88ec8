// covers the traffic methods, CGoIOBuff, CGoTEParser, CGoTrafficEncryption
// and the method registry CGoTrafficEncryptionManager.
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcLimits.h"
#include "ZiVir/xmlrpc/traffic/CopyMethodEncryption.h"
#include "ZiVir/xmlrpc/traffic/GoTEParser.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryption.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"
#include "ZiVir/xmlrpc/traffic/XorMethodEncryption.h"
#include "ZiVir/xmlrpc/traffic/ZipMethodEncryption.h"
#include "tests/support/TestLogCapture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies each character into a byte with no terminating zero, so "not zlib" becomes eight bytes.
std::vector<BYTE> BytesOf(const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); }

// Parses the text as received bytes: the parse result, the state and the body.
struct Parsed {
    HRESULT hr;
    // The parser's state after the single call, checked against CGoTEParser::kComplete or kBody.
    LONG state;
    std::string body;
};
// Runs one Parse call over a fresh CGoIOBuff that holds the text from offset zero; the text must
// fit the buffer's capacity, because the copy does not check it.
Parsed Parse(const std::string& text)
{
    CGoIOBuff source;
    std::memcpy(source.GetData(), text.data(), text.size());
    source.SetLength(static_cast<LONG>(text.size()));
    CGoTEParser parser;
    const HRESULT hr = parser.Parse(source);
    CGoIOBuff& body = parser.GetBody();
    // A negative body length is clamped to zero, so it yields an empty string instead of a huge
    // std::size_t.
    return {hr, parser.GetState(),
            std::string(reinterpret_cast<char*>(body.GetData()),
                        static_cast<std::size_t>(std::max<LONG>(body.GetLength(), 0)))};
}

TEST(TrafficMethods, EdgeCases)
{
    // XOR over zeros shows the pad itself: its first three bytes are 0, 1 and 2, and decrypting
    // the result gives the zeros back.
    CXorMethodEncryption xorMethod;
    const BYTE zeros[3] = {0, 0, 0};
    BYTE out[3] = {};
    LONG size = 3;
    ASSERT_EQ(S_OK, xorMethod.EncryptBuff(zeros, 3, out, &size, nullptr));
    EXPECT_EQ((std::vector<BYTE>{0, 1, 2}), std::vector<BYTE>(out, out + 3));
    BYTE back[3] = {};
    ASSERT_EQ(S_OK, xorMethod.DecryptBuff(out, 3, back, &size, nullptr));
    EXPECT_EQ(0, std::memcmp(zeros, back, 3));

    CCopyMethodEncryption copy;
    // With room for two of the three bytes, the copy fails with TYPE_E_BUFFERTOOSMALL and writes 3
    // into size, which is the room it needs.
    size = 2;
    EXPECT_EQ(TYPE_E_BUFFERTOOSMALL, copy.EncryptBuff(zeros, 3, out, &size, nullptr));
    EXPECT_EQ(3, size);
    // A null input and a zero length both fail with E_FAIL rather than asking for a size.
    EXPECT_EQ(E_FAIL, copy.EncryptBuff(nullptr, 3, out, &size, nullptr));
    EXPECT_EQ(E_FAIL, copy.EncryptBuff(zeros, 0, out, &size, nullptr));

    struct Case {
        const char* name;
        std::string input;
        HRESULT hr;
        LONG state;
        std::string body;
    } cases[] = {
        {"a frame", "<packet>abc</packet>", S_OK, CGoTEParser::kComplete, "abc"},
        {"brackets in the body", "<packet>a<b>c</packet>", S_OK, CGoTEParser::kComplete, "a<b>c"},
        {"a byte before the frame", "x<packet>abc</packet>", E_FAIL, CGoTEParser::kComplete, ""},
        {"a restarted opening tag", "<<packet>abc</packet>", S_OK, CGoTEParser::kComplete, "abc"},
        {"another tag", "<paket>abc</packet>", E_FAIL, CGoTEParser::kComplete, ""},
        {"an endless opening tag", "<packetpacketpacket", E_FAIL, CGoTEParser::kComplete, ""},
        {"half a frame", "<packet>ab", S_OK, CGoTEParser::kBody, "ab"},
    };
    // Every failing case leaves the state at kComplete, and its body is not compared; "half a
    // frame" stays in kBody holding the two bytes read so far.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = Parse(c.input);
        EXPECT_EQ(c.hr, parsed.hr);
        EXPECT_EQ(c.state, parsed.state);
        if (c.hr == S_OK) {
            EXPECT_EQ(c.body, parsed.body);
        }
    }
}

TEST(TrafficMethods, FrameBodiesUpTo33158BytesAreReceived)
{
    vmtest::TestLogCapture log;
    // Frames with bodies of 33,158 and 33,159 bytes: the first is the largest that is taken, and
    // the second fails and logs the limit it passed.
    for (std::size_t size : {33158u, 33159u}) {
        const std::string frame = "<packet>" + std::string(size, 'q') + "</packet>";
        CGoIOBuff source;
        CGoTEParser parser;
        std::size_t at = 0;
        HRESULT hr = S_OK;
        // A new parser stands at "complete"; each call starts from there.
        do {
            // Feeds at most 8,000 bytes per call; the 33,158-byte body plus the 17 tag bytes makes
            // a 33,175-byte frame, so four full pieces and one of 1,175.
            const std::size_t chunk = std::min<std::size_t>(8000, frame.size() - at);
            std::memcpy(source.GetData(), frame.data() + at, chunk);
            source.SetLength(static_cast<LONG>(chunk));
            source.SetPosition(0);
            hr = parser.Parse(source);
            at += chunk;
        } while (at < frame.size() && hr == S_OK && parser.GetState() != CGoTEParser::kComplete);
        if (size == 33158u) {
            EXPECT_EQ(S_OK, hr);
            EXPECT_EQ(33158, parser.GetBody().GetLength());
        } else {
            EXPECT_EQ(E_FAIL, hr);
            EXPECT_NE(std::string::npos, log.Take().find("> SECURITY_MAX_BUFFER_SIZE"));
        }
    }
}

// A method that always wants more room.
class Greedy : public CBaseMethodEncryption {
public:
    // Raises the requested size by 100 on each call and always reports the buffer too small, so a
    // caller's second try fails just as its first did.
    HRESULT EncryptBuff(const BYTE*, LONG, BYTE*, LONG* size, GoTlsRecord*) override
    {
        *size += 100;
        return TYPE_E_BUFFERTOOSMALL;
    }
    HRESULT DecryptBuff(const BYTE* input, LONG length, BYTE* output, LONG* size, GoTlsRecord* tls) override
    {
        return EncryptBuff(input, length, output, size, tls);
    }
};

class TestEncryption : public CGoTrafficEncryption {
public:
    // Sets the method and its id under m_lock without going through the manager's registry, so any
    // method object can be tried.
    void Use(CBaseMethodEncryption* method, LONG id)
    {
        CGoAutoLock lock(&m_lock);
        m_method = method;
        m_methodId = id;
    }
};

TEST(TrafficMethods, AMethodWantingRoomTwiceFailsItsBlock)
{
    vmtest::TestLogCapture log;
    TestEncryption encryption;
    auto greedy = CGoRefPtr<CBaseMethodEncryption>::Adopt(new Greedy);
    encryption.Use(greedy.Get(), 9);
    // The method asks for more room twice; the second refusal fails the whole call, and the log
    // carries the method's HRESULT in signed decimal.
    EXPECT_EQ(E_FAIL, encryption.MakeOutputEncryptBuffer("abc", 3));
    EXPECT_NE(std::string::npos, log.Take().find("EncryptBuff failed : -2147319786"));

    // A copy into a buffer one byte short grows the output and succeeds.
    auto copy = CGoRefPtr<CBaseMethodEncryption>::Adopt(new CCopyMethodEncryption);
    encryption.Use(copy.Get(), kGoTrafficMethodCopy);
    // This is 8,275 bytes of input; with the 17 bytes of "<packet>" and "</packet>" around it, the
    // output is 8,292 bytes.
    const std::string big(8292 - 18 + 1, 'z');
    ASSERT_EQ(S_OK, encryption.MakeOutputEncryptBuffer(big.data(), static_cast<LONG>(big.size())));
    EXPECT_EQ(static_cast<LONG>(big.size()) + 17, encryption.GetOutputLength());
}

// A method whose blocks become `wanted` bytes.
class Inflating : public CBaseMethodEncryption {
public:
    explicit Inflating(LONG wanted) : m_wanted(wanted) {}
    // Only decryption is used here; encryption always fails.
    HRESULT EncryptBuff(const BYTE*, LONG, BYTE*, LONG*, GoTlsRecord*) override { return E_FAIL; }
    HRESULT DecryptBuff(const BYTE*, LONG, BYTE* output, LONG* size, GoTlsRecord*) override
    {
        // Writes wanted bytes only when they fit and always reports wanted as the size, so a
        // buffer that is too small learns exactly how much to grow.
        const bool fits = *size >= m_wanted;
        if (fits) std::memset(output, 'i', static_cast<std::size_t>(m_wanted));
        *size = m_wanted;
        return fits ? S_OK : TYPE_E_BUFFERTOOSMALL;
    }

private:
    LONG m_wanted;
};

// A frame's body may become at most the frame limit once its method undid
// it; more is refused before the receiver's buffer grows for it.
TEST(TrafficMethods, AFrameBecomingMoreThanTheLimitIsRefused)
{
    for (const LONG wanted : {kGoMaxFrameBytes, kGoMaxFrameBytes + 1}) {
        SCOPED_TRACE(wanted);
        TestEncryption encryption;
        auto method = CGoRefPtr<CBaseMethodEncryption>::Adopt(new Inflating(wanted));
        encryption.Use(method.Get(), 9);
        CGoIOBuff& raw = encryption.GetRawInput();
        const std::string frame = "<packet>small</packet>";
        std::memcpy(raw.GetData(), frame.data(), frame.size());
        raw.SetPosition(0);
        raw.SetLength(static_cast<LONG>(frame.size()));
        // Parsing first leaves one complete frame in the parser, which Decrypt then undoes through
        // the method.
        ASSERT_EQ(S_OK, encryption.GetParser().Parse(raw));
        HRESULT decrypted = S_OK;
        std::string logged;
        {
            vmtest::TestLogCapture log;
            // The capture is scoped so that logged keeps only what Decrypt logs.
            decrypted = encryption.Decrypt();
            logged = log.Take();
        }
        if (wanted == kGoMaxFrameBytes) {
            EXPECT_EQ(S_OK, decrypted);
        } else {
            EXPECT_EQ(E_FAIL, decrypted);
            EXPECT_NE(std::string::npos, logged.find("frame larger than 1048576 bytes refused")) << logged;
        }
    }
}

// Puts one frame with the body into the raw input and parses it.
void ReceiveFrame(CGoTrafficEncryption& encryption, const std::vector<BYTE>& body)
{
    std::string frame = "<packet>";
    frame.append(body.begin(), body.end());
    frame += "</packet>";
    CGoIOBuff& raw = encryption.GetRawInput();
    // The raw input is not grown here, so the frame must already fit its capacity.
    ASSERT_LE(frame.size(), static_cast<std::size_t>(raw.GetCapacity()));
    std::memcpy(raw.GetData(), frame.data(), frame.size());
    raw.SetPosition(0);
    raw.SetLength(static_cast<LONG>(frame.size()));
    ASSERT_EQ(S_OK, encryption.GetParser().Parse(raw));
    ASSERT_EQ(CGoTEParser::kComplete, encryption.GetParser().GetState());
}

// Bytes that zlib packs small, not uniform so that a lost piece shows.
std::string TextPattern(std::size_t size)
{
    std::string text(size, ' ');
    // Each 4,096-byte block shifts the letters by one: byte 0 is 'a', byte 1 is 'h', and byte
    // 4,096 is 'v', where 'u' would have repeated the first block.
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return text;
}

std::vector<BYTE> Packed(const std::string& text, int level)
{
    // compressBound gives room for the worst case; the vector is then cut to the size compress2
    // wrote.
    std::vector<BYTE> packed(compressBound(static_cast<uLong>(text.size())));
    uLongf size = packed.size();
    EXPECT_EQ(Z_OK, compress2(packed.data(), &size, reinterpret_cast<const BYTE*>(text.data()),
                              static_cast<uLong>(text.size()), level));
    packed.resize(size);
    return packed;
}

// Other peers may send zlib frames that inflate to far more than our own
// 8,192-byte blocks: each is taken whole up to the frame limit, and the
// inflate that refuses one past it stops soon after the limit.
TEST(TrafficMethods, AZipFrameInflatingUpToTheLimitIsTakenWholeAndOnePastIsRefused)
{
    // The sizes cover values around 8,292, larger ones, the frame limit itself and one byte past
    // it.
    for (const LONG inflated :
         {LONG{8292}, LONG{8293}, LONG{8294}, LONG{65536}, LONG{1000000}, kGoMaxFrameBytes, kGoMaxFrameBytes + 1}) {
        SCOPED_TRACE(inflated);
        TestEncryption encryption;
        auto zip = CGoRefPtr<CBaseMethodEncryption>::Adopt(new CZipMethodEncryption);
        encryption.Use(zip.Get(), kGoTrafficMethodZip);
        const std::string text = TextPattern(static_cast<std::size_t>(inflated));
        ReceiveFrame(encryption, Packed(text, 9));
        vmtest::TestLogCapture log;
        const HRESULT decrypted = encryption.Decrypt();
        const std::string logged = log.Take();
        if (inflated > kGoMaxFrameBytes) {
            EXPECT_EQ(E_FAIL, decrypted);
            EXPECT_NE(std::string::npos, logged.find("frame larger than 1048576 bytes refused")) << logged;
            // The refusal must come before the decrypted buffer is resized for the oversized
            // frame.
            EXPECT_EQ(std::string::npos, logged.find("Resize InputDecryptedBuffer")) << logged;
            continue;
        }
        ASSERT_EQ(S_OK, decrypted) << logged;
        // One spare byte lets ReadDecrypted show that exactly text.size() bytes came out and no
        // more.
        std::string back(text.size() + 1, '\0');
        ASSERT_EQ(text.size(), encryption.ReadDecrypted(back.data(), static_cast<DWORD>(back.size())));
        back.resize(text.size());
        EXPECT_TRUE(back == text);
    }
}

// The method alone: a buffer too small is told the exact size wanted (or
// one past the frame limit), truncated or foreign data fails, and a block
// that packs badly asks for room it is then written into.
TEST(TrafficMethods, TheZipMethodAsksForTheRoomItNeeds)
{
    CZipMethodEncryption zip;
    const std::string text = TextPattern(100000);
    const std::vector<BYTE> packed = Packed(text, 1);
    std::vector<BYTE> out(8292);
    struct Case {
        const char* name;
        std::vector<BYTE> input;
        HRESULT hr;
        LONG size;
    } cases[] = {
        {"a block too large for the buffer", packed, TYPE_E_BUFFERTOOSMALL, 100000},
        {"a block past the frame limit", Packed(TextPattern(3000000), 9), TYPE_E_BUFFERTOOSMALL, kGoMaxFrameBytes + 1},
        {"a truncated block", std::vector<BYTE>(packed.begin(), packed.begin() + 40), E_FAIL, 8292},
        {"not zlib", BytesOf("not zlib"), E_FAIL, 8292},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Size is reset to 8,292 before each case.
        LONG size = static_cast<LONG>(out.size());
        EXPECT_EQ(c.hr, zip.DecryptBuff(c.input.data(), static_cast<LONG>(c.input.size()), out.data(), &size, nullptr));
        // Size requests are exact below the limit (100,000 for the first block) and stop at
        // kGoMaxFrameBytes + 1 for the 3,000,000-byte one; failures leave size unchecked.
        if (c.hr != E_FAIL) {
            EXPECT_EQ(c.size, size);
        }
    }

    // Bytes that do not compress grow a little; the output grows for them.
    std::string noise(100000, ' ');
    // A linear congruential sequence whose top byte fills each position gives bytes that zlib does
    // not shrink.
    std::uint32_t seed = 7;
    for (char& byte : noise) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<char>(seed >> 24);
    }
    TestEncryption encryption;
    auto method = CGoRefPtr<CBaseMethodEncryption>::Adopt(new CZipMethodEncryption);
    encryption.Use(method.Get(), kGoTrafficMethodZip);
    vmtest::TestLogCapture log;
    ASSERT_EQ(S_OK, encryption.MakeOutputEncryptBuffer(noise.data(), static_cast<LONG>(noise.size()))) << log.Take();
    // The output minus the 17 tag bytes is the body, which starts after the eight bytes of
    // "<packet>".
    const LONG body = encryption.GetOutputLength() - 17;
    std::vector<BYTE> plain(noise.size());
    uLongf plainSize = plain.size();
    ASSERT_EQ(Z_OK, uncompress(plain.data(), &plainSize, encryption.GetOutput() + 8, static_cast<uLong>(body)));
    EXPECT_TRUE(std::string(plain.begin(), plain.end()) == noise);
}

TEST(TrafficMethods, ZipOutputIsPlainZlib)
{
    CZipMethodEncryption zip;
    const std::string text(5000, 'x');
    std::vector<BYTE> packed(8192);
    LONG size = static_cast<LONG>(packed.size());
    // The method's output is a plain zlib stream that uncompress reads, and zlib's own compress2
    // output decrypts with it.
    ASSERT_EQ(S_OK, zip.EncryptBuff(reinterpret_cast<const BYTE*>(text.data()), 5000, packed.data(), &size, nullptr));
    std::vector<BYTE> plain(5000);
    uLongf plainSize = plain.size();
    ASSERT_EQ(Z_OK, uncompress(plain.data(), &plainSize, packed.data(), static_cast<uLong>(size)));
    EXPECT_EQ(text, std::string(plain.begin(), plain.end()));

    std::vector<BYTE> fromZlib(compressBound(5000));
    uLongf zlibSize = fromZlib.size();
    ASSERT_EQ(Z_OK, compress2(fromZlib.data(), &zlibSize, reinterpret_cast<const BYTE*>(text.data()), 5000, 1));
    std::vector<BYTE> back(5000);
    size = static_cast<LONG>(back.size());
    ASSERT_EQ(S_OK, zip.DecryptBuff(fromZlib.data(), static_cast<LONG>(zlibSize), back.data(), &size, nullptr));
    EXPECT_EQ(5000, size);
    EXPECT_EQ(text, std::string(back.begin(), back.end()));
    size = 10;
    // Foreign bytes fail even with ten bytes of room.
    EXPECT_EQ(E_FAIL, zip.DecryptBuff(BytesOf("not zlib").data(), 8, back.data(), &size, nullptr));
}

TEST(TrafficEncryptionManager, OffersCopyXorAndZip)
{
    CGoTrafficEncryptionManager manager;
    manager.Init();
    // Init registers ids 1, 2 and 3; id 4 has no method.
    EXPECT_EQ((std::vector<LONG>{1, 2, 3}), manager.GetMethodIds());
    EXPECT_FALSE(manager.IsSSLInitialized());
    EXPECT_EQ(nullptr, manager.GetMethod(4));
    // The pointer from GetMethod is kept across Reinit and Reset to show it stays usable after the
    // registry lets go of it.
    CBaseMethodEncryption* zip = manager.GetMethod(3);
    ASSERT_NE(nullptr, zip);
    std::vector<LONG> copy = manager.GetMethodIds();
    manager.Reinit();
    EXPECT_EQ((std::vector<LONG>{1, 2, 3}), copy);  // a copy: the registry changes alone
    manager.Reset();
    EXPECT_TRUE(manager.GetMethodIds().empty());
    zip->Release();  // the method outlived the reset with its reference

    manager.Init();
    CGoXmlDocument document;
    CGoXmlTag* body = document.GetBody();
    ASSERT_TRUE(manager.WriteMethodList(body, "VersionsEx"));
    // ids starts with 7, so the result shows that ReadMethodList replaces the list rather than
    // appending to it.
    std::vector<LONG> ids{7};
    ASSERT_TRUE(CGoTrafficEncryptionManager::ReadMethodList(body, "VersionsEx", ids));
    EXPECT_EQ((std::vector<LONG>{1, 2, 3}), ids);
    // A missing tag still succeeds and leaves the list empty.
    ASSERT_TRUE(CGoTrafficEncryptionManager::ReadMethodList(body, "Missing", ids));
    EXPECT_TRUE(ids.empty());
}

TEST(TrafficEncryption, UnknownMethodIdsHoldNoMethod)
{
    // Init fills the registry reached through GoGetTrafficEncryptionManager, and the Reset at the
    // end empties it again.
    GoGetTrafficEncryptionManager().Init();
    CGoTrafficEncryption encryption;
    // Id 0 is accepted, while an unknown id fails yet is still stored; this leaves the object with
    // no method, so encrypting fails until a known id is set.
    EXPECT_EQ(S_OK, encryption.SetMethod(0));
    EXPECT_EQ(E_FAIL, encryption.SetMethod(9));
    EXPECT_EQ(9, encryption.GetMethodId());
    EXPECT_FALSE(encryption.HasMethod());
    EXPECT_EQ(E_FAIL, encryption.MakeOutputEncryptBuffer("a", 1));
    EXPECT_EQ(S_OK, encryption.SetMethod(2));
    EXPECT_TRUE(encryption.HasMethod());
    GoGetTrafficEncryptionManager().Reset();
}

}  // namespace
