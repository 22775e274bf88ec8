// Request round trips through the transport over a local pipe (a Unix
// socket), both ends in this process: a small request and answer, and a
// small request with a 100 KiB answer. Beside each, a raw ping-pong of the
// same bytes over a connected Unix socket pair, the floor the transport's
// own work adds to. Aim: a small round trip within ten times the raw one,
// the large answer within eight times.
//
// And a new client served while 50 other peers dribble their greetings, a
// byte a second each (more of them than the pool has workers): its
// connection, greeting and one round trip. Aim: within 100 ms.
#include "ZiVir/rtl/component/GoClassFactoryFor.h"
#include "ZiVir/rtl/component/GoClassManager.h"
#include "ZiVir/rtl/component/GoUnknown.h"
#include "ZiVir/rtl/xml/GoXmlParser.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "ZiVir/xmlrpc/GoInitXmlRpcEx.h"
#include "ZiVir/xmlrpc/GoXmlRpcServerControl.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcDelays.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcServer.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"
#include "platform/NamedPipe.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kLargeAnswer = 100 * 1024;

// {1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F9}
constexpr GUID kBenchClass = {0x1F2E3D4Cu, 0x5B6Au, 0x4978u, {0x86u, 0x95u, 0xA4u, 0xB3u, 0xC2u, 0xD1u, 0xE0u, 0xF9u}};

// Answers "Echo" with the request's "Echo", or with "Size" bytes of text.
class BenchServer final : public CGoXmlRpcServerImpl {
public:
    HRESULT ProcessRequest(CGoXmlDocument* request, CGoXmlDocument* response) override
    {
        CGoXmlTag* call = request->GetBody()->FindChild("XmlRpcRequest");
        int size = -1;
        GoXmlReadInt(call, "Size", &size, -1);
        std::string text;
        GoXmlReadString(call, "Echo", text, "");
        if (size >= 0) text.assign(static_cast<size_t>(size), 'x');
        CGoXmlTag* answer = nullptr;
        CGoXmlRpcClientContext::GetResponse(response, &answer);
        GoXmlWriteString(answer, "Echo", text.c_str());
        return S_OK;
    }
};

void MakeRequest(CGoXmlDocument& request, int size)
{
    CGoXmlTag* call = nullptr;
    CGoXmlRpcClientContext::CreateRequest(&request, kBenchClass, "Echo", &call);
    GoXmlWriteString(call, "Echo", "a small request");
    if (size >= 0) GoXmlWriteInt(call, "Size", size);
}

bool ReadDocument(int fd, std::string& buffer);

// The transport started, a server listening and a client context open.
class Transport {
public:
    Transport()
    {
        char pattern[] = "/tmp/vm-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        m_folder = pattern;
        chmod(m_folder.c_str(), 0700);
        setenv("VM_PIPE_DIR", m_folder.c_str(), 1);
        static const GoClassRegistration classes[] = {{&kBenchClass, &CGoClassFactoryFor<BenchServer>::Create},
                                                      {nullptr, nullptr}};
        GoInitClassManager();
        GoRegisterClasses(classes);
        GoInitXmlRpcEx(0, "1.0", "5.7.801.0", false);
        GoListenPipe("\\\\.\\pipe\\bench");
        m_context = Open();
    }
    ~Transport()
    {
        if (m_context != nullptr) m_context->Release();
        StopDribbling();
        GoShutdownXmlRpc();
        GoShutdownClassManager();
        unsetenv("VM_PIPE_DIR");
        std::filesystem::remove_all(m_folder);
    }
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // A new client context on the server's pipe (a reference for the
    // caller), or null.
    static CGoXmlRpcClientContext* Open()
    {
        CGoXmlRpcManager* manager = nullptr;
        GoGetXmlRpcManager(&manager);
        CGoConnectionInfo record;
        record.m_Address = "\\\\.\\pipe\\bench";
        record.m_Port = 1;
        record.m_StreamType = kGoStreamTypePipe;
        DWORD cookie = 0;
        CGoXmlRpcClientContext* context = nullptr;
        if (manager != nullptr && manager->OpenClientContext(record, &cookie, nullptr, nullptr) == S_OK) {
            manager->GetClientContext(cookie, &context);
        }
        if (manager != nullptr) manager->Release();
        return context;
    }
    static void Close(CGoXmlRpcClientContext* context)
    {
        CGoXmlRpcManager* manager = nullptr;
        GoGetXmlRpcManager(&manager);
        if (manager != nullptr) {
            manager->CloseClientContext(context, true);
            manager->Release();
        }
        context->Release();
    }

    // One request and its answer; false when it failed.
    static bool RoundTrip(CGoXmlRpcClientContext* context, int size)
    {
        CGoXmlDocument request;
        CGoXmlDocument response;
        MakeRequest(request, size);
        return context != nullptr && context->SendXmlRpcRequest(&request, &response, -1, nullptr) == S_OK;
    }
    bool RoundTrip(int size) { return RoundTrip(m_context, size); }

    // Peers that connect, take the server's greeting and send theirs a
    // byte a second each, from a thread of their own, until the end.
    void StartDribbling(int peers)
    {
        GoSetXmlRpcDelay(kGoDelayServerGreeting, 3600 * 1000);
        for (int i = 0; i < peers; ++i) {
            int fd = -1;
            if (vmplat::ConnectPipe("\\\\.\\pipe\\bench", &fd) != 0) continue;
            std::string greeting;
            ReadDocument(fd, greeting);
            m_dribblers.push_back(fd);
        }
        m_dribbling = std::thread([this] {
            const std::string text = "<?xml version=\"1.0\"?><Xml><Header></Header><Body><ClientConnectionRequest>";
            for (std::size_t at = 0; !m_stop; at = (at + 1) % text.size()) {
                for (const int fd : m_dribblers) send(fd, text.data() + at, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                for (int wait = 0; wait < 10 && !m_stop; ++wait) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
        });
    }

private:
    void StopDribbling()
    {
        m_stop = true;
        if (m_dribbling.joinable()) m_dribbling.join();
        for (const int fd : m_dribblers) close(fd);
    }

    std::string m_folder;
    CGoXmlRpcClientContext* m_context = nullptr;
    std::vector<int> m_dribblers;
    std::thread m_dribbling;
    std::atomic<bool> m_stop{false};
};

void TransportRoundTrip(benchmark::State& state, int size)
{
    Transport transport;
    for (auto _ : state) {
        if (!transport.RoundTrip(size)) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TransportSmallRoundTrip(benchmark::State& state) { TransportRoundTrip(state, -1); }

void BM_NewClientBeside50DribblingPeers(benchmark::State& state)
{
    Transport transport;
    transport.StartDribbling(50);
    for (auto _ : state) {
        CGoXmlRpcClientContext* context = Transport::Open();
        const bool served = Transport::RoundTrip(context, -1);
        if (context != nullptr) Transport::Close(context);
        if (!served) {
            state.SkipWithError("the new client was not served");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_TransportLargeAnswer(benchmark::State& state) { TransportRoundTrip(state, kLargeAnswer); }

// The bytes of one request and its answer as the transport sends them.
std::string Bytes(const CGoXmlDocument& document)
{
    BYTE* buffer = nullptr;
    DWORD length = 0;
    GoWriteXmlDocumentToMem(document, &buffer, &length, false);
    std::unique_ptr<BYTE[]> owned(buffer);
    return std::string(reinterpret_cast<const char*>(buffer), length);
}

std::string AnswerBytes(int size)
{
    CGoXmlDocument answer;
    CGoXmlTag* response = nullptr;
    CGoXmlRpcClientContext::CreateResponse(65537, &answer, &response);
    GoXmlWriteString(response, "Echo",
                     size >= 0 ? std::string(static_cast<size_t>(size), 'x').c_str() : "a small request");
    return Bytes(answer);
}

// Reads until the text ends a document.
bool ReadDocument(int fd, std::string& buffer)
{
    buffer.clear();
    char chunk[8192];
    while (buffer.size() < 6 || buffer.compare(buffer.size() - 6, 6, "</Xml>") != 0) {
        const ssize_t got = recv(fd, chunk, sizeof(chunk), 0);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(got));
    }
    return true;
}

bool SendAll(int fd, const std::string& text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t put = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (put <= 0) return false;
        sent += static_cast<size_t>(put);
    }
    return true;
}

void RawPingPong(benchmark::State& state, int size)
{
    CGoXmlDocument requestDocument;
    MakeRequest(requestDocument, size);
    const std::string request = Bytes(requestDocument);
    const std::string answer = AnswerBytes(size);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    std::thread peer([&] {
        std::string received;
        while (ReadDocument(pair[1], received) && SendAll(pair[1], answer)) {
        }
    });
    std::string received;
    for (auto _ : state) {
        if (!SendAll(pair[0], request) || !ReadDocument(pair[0], received)) {
            state.SkipWithError("ping-pong failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    shutdown(pair[0], SHUT_RDWR);
    peer.join();
    close(pair[0]);
    close(pair[1]);
}

void BM_RawSmallRoundTrip(benchmark::State& state) { RawPingPong(state, -1); }
void BM_RawLargeAnswer(benchmark::State& state) { RawPingPong(state, kLargeAnswer); }

}  // namespace

BENCHMARK(BM_TransportSmallRoundTrip)->UseRealTime();
BENCHMARK(BM_RawSmallRoundTrip)->UseRealTime();
BENCHMARK(BM_TransportLargeAnswer)->UseRealTime();
BENCHMARK(BM_RawLargeAnswer)->UseRealTime();
BENCHMARK(BM_NewClientBeside50DribblingPeers)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
