// What the tests of the started transport share: a private pipe folder, the
// class manager with an echo class (it answers "Echo" with the request's
// "Echo") and a general-API stand-in (it answers the general API and notes
// every method the peer calls and the "state" of "CloseClientContext"), the
// started transport, and a raw peer and a raw client that play canned
// documents on a pipe.
#pragma once

#include "ZiVir/rtl/component/GoClassFactoryFor.h"
#include "ZiVir/rtl/component/GoClassManager.h"
#include "ZiVir/rtl/component/GoUnknown.h"
#include "ZiVir/rtl/xml/GoXmlAttrValues.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "ZiVir/xmlrpc/GoInitXmlRpcEx.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcServer.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/manager/GoCloseClientContextRequest.h"
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"
#include "platform/NamedPipe.h"
#include "tests/support/TestPipeFolder.h"
#include "tests/support/TestXmlBytes.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vmtest {

// {0B6F1E52-3A0D-4C47-9D41-5C2E7A9B1F01}
inline constexpr GUID kEchoClass = {
    0x0B6F1E52u, 0x3A0Du, 0x4C47u, {0x9Du, 0x41u, 0x5Cu, 0x2Eu, 0x7Au, 0x9Bu, 0x1Fu, 0x01u}};

class EchoServer final : public CGoXmlRpcServerImpl {
public:
    HRESULT ProcessRequest(CGoXmlDocument* request, CGoXmlDocument* response) override
    {
        std::string text;
        GoXmlReadString(request->GetBody()->FindChild("XmlRpcRequest"), "Echo", text, "");
        CGoXmlTag* answer = nullptr;
        CGoXmlRpcClientContext::GetResponse(response, &answer);
        GoXmlWriteString(answer, "Echo", text.c_str());
        return S_OK;
    }
};

// What the general-API recorder saw, in order.
struct GeneralApiCalls {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> methods;  // "CallObjectMethod NAME" for a call
    std::vector<DWORD> objects;        // the object each method named, or 0
    std::vector<int> closeStates;

    static GeneralApiCalls& Get()
    {
        static GeneralApiCalls calls;
        return calls;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock);
        methods.clear();
        objects.clear();
        closeStates.clear();
    }
    // Whether a "CloseClientContext" came within 30 s (a loaded machine may
    // take seconds).
    bool WaitForClose()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return !closeStates.empty(); });
    }
};

class GeneralApiRecorder final : public CGoXmlRpcServerImpl {
public:
    // Answers like a server's general API: "CreateInstance" makes object 7,
    // "GoCreateGuid" answers two GUIDs more than asked for (1, 2, 3, ... in
    // their first field), "CheckServerInterface" says yes.
    HRESULT ProcessRequest(CGoXmlDocument* request, CGoXmlDocument* response) override
    {
        CGoXmlTag* call = request->GetBody()->FindChild("XmlRpcRequest");
        std::string method;
        GoXmlGetAttrString(call, "method", method, "");
        int state = -1;
        GoXmlReadInt(call, "state", &state, -1);
        DWORD object = 0;
        GoXmlReadULong(call, "object", &object, 0);
        if (CGoXmlTag* target = call->FindChild("CallObjectMethod")) {
            GoXmlGetAttrULong(target, "object", &object, 0);
            GoXmlGetAttrString(target, "method", method, "");
            method = "CallObjectMethod " + method;
        }
        CGoXmlTag* answer = nullptr;
        CGoXmlRpcClientContext::GetResponse(response, &answer);
        if (method == "CreateInstance") GoXmlWriteULong(answer, "object", 7);
        if (method == "CheckServerInterface") GoXmlWriteBool(answer, "result", true);
        if (method == "GoCreateGuid") {
            int count = 0;
            GoXmlReadInt(call, "count", &count, 0);
            GoXmlWriteInt(answer, "count", count + 2);
            CGoXmlTag* guids = answer->AddChild("guids");
            for (int i = 1; i <= count + 2; ++i) {
                GUID guid{};
                guid.Data1 = static_cast<DWORD>(i);
                GoXmlWriteGuid(guids->AddChild("guid"), "", guid);
            }
        }
        GeneralApiCalls& calls = GeneralApiCalls::Get();
        {
            std::lock_guard<std::mutex> guard(calls.lock);
            calls.methods.push_back(method);
            calls.objects.push_back(object);
            if (method == "CloseClientContext") calls.closeStates.push_back(state);
        }
        calls.changed.notify_all();
        return S_OK;
    }
};

inline std::string PipeName(const char* name) { return std::string("\\\\.\\pipe\\") + name; }

inline CGoConnectionInfo PipeRecord(const char* name)
{
    CGoConnectionInfo record;
    record.m_Address = PipeName(name);
    record.m_Port = 1;
    record.m_StreamType = kGoStreamTypePipe;
    return record;
}

// The transport started with the two test classes registered.
class TransportTest : public testing::Test {
protected:
    void SetUp() override
    {
        GeneralApiCalls::Get().Clear();
        ASSERT_EQ(S_OK, GoInitClassManager());
        static const GoClassRegistration classes[] = {
            {&kEchoClass, &CGoClassFactoryFor<EchoServer>::Create},
            {&IID_CGeneralAPI, &CGoClassFactoryFor<GeneralApiRecorder>::Create},
            {nullptr, nullptr},
        };
        ASSERT_EQ(S_OK, GoRegisterClasses(classes));
        ASSERT_EQ(S_OK, GoInitXmlRpcEx(0, "1.0", "5.7.801.0", false));
        ASSERT_EQ(S_OK, GoGetXmlRpcManagerRef(m_manager));
    }
    void TearDown() override
    {
        m_manager.Reset();
        GoShutdownXmlRpc();
        GoShutdownClassManager();
    }

    // Opens a client context on the pipe, synchronously; its cookie.
    DWORD Open(const char* name, HRESULT expected = S_OK)
    {
        DWORD cookie = 0;
        EXPECT_EQ(expected, m_manager->OpenClientContext(PipeRecord(name), &cookie, nullptr, nullptr));
        return cookie;
    }
    CGoRefPtr<CGoXmlRpcClientContext> Context(DWORD cookie)
    {
        CGoXmlRpcClientContext* context = nullptr;
        m_manager->GetClientContext(cookie, &context);
        return CGoRefPtr<CGoXmlRpcClientContext>::Adopt(context);
    }
    // The server's end of the client's connection once it has taken its
    // stream (it is active then), or null after 10 s. The client's open
    // ends when the server's answer arrives, which may be before the
    // server's end has finished with its writing and taken the stream.
    CGoRefPtr<CGoXmlRpcClientContext> ServerEnd(const CGoXmlRpcClientContext* client)
    {
        const auto server = Context(static_cast<DWORD>(client->GetPeerCookie()));
        for (int waited = 0; server && !server->IsActive() && waited < 10000; waited += 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return server && server->IsActive() ? server : CGoRefPtr<CGoXmlRpcClientContext>();
    }
    // Calls the echo class through the context; the answer's "Echo", or the
    // failure's code as text.
    static std::string CallEcho(CGoXmlRpcClientContext* context, const char* text, int timeout = -1)
    {
        CGoXmlDocument request;
        CGoXmlDocument response;
        CGoXmlTag* call = nullptr;
        CGoXmlRpcClientContext::CreateRequest(&request, kEchoClass, "Echo", &call);
        GoXmlWriteString(call, "Echo", text);
        const HRESULT hr = context->SendXmlRpcRequest(&request, &response, timeout, nullptr);
        if (FAILED(hr)) return "hr " + std::to_string(hr);
        CGoXmlTag* answer = nullptr;
        std::string echoed;
        CGoXmlRpcClientContext::GetResponse(&response, &answer);
        GoXmlReadString(answer, "Echo", echoed, "");
        return echoed;
    }

    ScopedPipeFolder m_pipes;
    CGoRefPtr<CGoXmlRpcManager> m_manager;
};

// The other end of a pipe, played by hand: it accepts one client, writes
// the first reply at once and each further reply after it has read one
// document from the client, then keeps everything else the client sends
// until the client goes (or Stop).
class RawPipePeer {
public:
    explicit RawPipePeer(const char* name)
    {
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), vmplat::PipeListener::Open(PipeName(name), 0600, 4, m_listener));
    }
    ~RawPipePeer() { Stop(); }
    RawPipePeer(const RawPipePeer&) = delete;
    RawPipePeer& operator=(const RawPipePeer&) = delete;

    void Play(std::vector<std::string> replies)
    {
        m_thread = std::thread([this, replies = std::move(replies)] { Run(replies); });
    }
    // Ends the connection (the client sees it close) and waits for the peer.
    void Stop()
    {
        if (!m_thread.joinable()) return;
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }
    // Waits for the client to end the connection (10 s at most).
    void Finish()
    {
        if (m_thread.joinable()) m_thread.join();
    }
    // Whether at least that many bytes came after the documents, within 5 s.
    bool WaitForRest(std::size_t bytes)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_grown.wait_for(guard, std::chrono::seconds(5), [&] { return m_rest.size() >= bytes; });
    }
    // The documents read from the client, and what came after them.
    const std::vector<std::string>& Received() const { return m_received; }
    std::string Rest()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_rest;
    }

private:
    void Run(const std::vector<std::string>& replies)
    {
        pollfd wait{m_listener->GetFd(), POLLIN, 0};
        if (poll(&wait, 1, 10000) != 1) return;
        m_fd = accept4(m_listener->GetFd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (m_fd < 0) return;
        for (std::size_t i = 0; i < replies.size(); ++i) {
            if (i > 0 && !ReadDocument()) return;
            if (!replies[i].empty() && send(m_fd, replies[i].data(), replies[i].size(), MSG_NOSIGNAL) < 0) return;
        }
        char byte[4096];
        pollfd more{m_fd, POLLIN, 0};
        while (poll(&more, 1, 10000) == 1) {
            const ssize_t got = recv(m_fd, byte, sizeof(byte), 0);
            if (got <= 0) break;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_rest.append(byte, static_cast<std::size_t>(got));
            }
            m_grown.notify_all();
        }
    }
    bool ReadDocument()
    {
        std::string text;
        char byte = 0;
        pollfd more{m_fd, POLLIN, 0};
        while (text.find("</Xml>") == std::string::npos) {
            if (poll(&more, 1, 10000) != 1 || recv(m_fd, &byte, 1, 0) != 1) return false;
            text += byte;
        }
        m_received.push_back(text);
        return true;
    }

    std::shared_ptr<vmplat::PipeListener> m_listener;
    std::thread m_thread;
    std::atomic<int> m_fd{-1};
    std::vector<std::string> m_received;
    std::mutex m_lock;
    std::condition_variable m_grown;
    std::string m_rest;
};

// A client played by hand on a pipe.
class RawPipeClient {
public:
    explicit RawPipeClient(const char* name) { m_connected = vmplat::ConnectPipe(PipeName(name), &m_fd) == 0; }
    ~RawPipeClient()
    {
        if (m_fd >= 0) close(m_fd);
    }
    RawPipeClient(const RawPipeClient&) = delete;
    RawPipeClient& operator=(const RawPipeClient&) = delete;

    bool Connected() const { return m_connected; }
    // The next document into *document; false when the server ended the
    // connection first (or nothing came within 10 s).
    bool Read(CGoXmlDocument* document)
    {
        std::string text;
        char byte = 0;
        pollfd more{m_fd, POLLIN, 0};
        while (text.find("</Xml>") == std::string::npos) {
            if (poll(&more, 1, 10000) != 1 || recv(m_fd, &byte, 1, 0) != 1) return false;
            text += byte;
        }
        return GoReadXmlDocumentFromMem(*document, text.data(), static_cast<int>(text.size())) == S_OK;
    }
    void Send(const std::string& text)
    {
        ASSERT_EQ(static_cast<ssize_t>(text.size()), send(m_fd, text.data(), text.size(), MSG_NOSIGNAL));
    }
    // Sends unless the server ended the connection; whether all went.
    bool SendIfOpen(const std::string& text)
    {
        std::size_t sent = 0;
        pollfd room{m_fd, POLLOUT, 0};
        while (sent < text.size()) {
            if (poll(&room, 1, 10000) != 1) return false;
            const ssize_t put = send(m_fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (put < 0 && errno == EAGAIN) continue;
            if (put <= 0) return false;
            sent += static_cast<std::size_t>(put);
        }
        return true;
    }
    // Whether the server has not ended the connection (what it sent is
    // passed over).
    bool StillOpen()
    {
        char chunk[4096];
        pollfd more{m_fd, POLLIN, 0};
        while (poll(&more, 1, 0) == 1) {
            if (recv(m_fd, chunk, sizeof(chunk), MSG_DONTWAIT) <= 0) return false;
        }
        return true;
    }
    // Whether the server ended the connection within 10 s; what it sent
    // before is passed over.
    bool WaitClosed()
    {
        char chunk[4096];
        pollfd more{m_fd, POLLIN, 0};
        while (poll(&more, 1, 10000) == 1) {
            const ssize_t got = recv(m_fd, chunk, sizeof(chunk), 0);
            if (got == 0) return true;
            if (got < 0) return errno == ECONNRESET;
        }
        return false;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// A client's connection request for the cookie, protocol version and
// traffic method.
inline std::string Request(DWORD cookie, const char* version, LONG method, bool unicode = true)
{
    CGoXmlDocument document;
    CGoXmlTag* request = document.GetBody()->AddChild("ClientConnectionRequest");
    GoXmlWriteULong(request, "cookies", cookie);
    GoXmlWriteString(request, "hostName", "client-host");
    GoXmlWriteString(request, "version", version);
    GoXmlWriteString(request, "productVersion", "5.7.801.0");
    GoXmlWriteBool(request, "UnicodeSupport", unicode);
    GoXmlWriteLong(request, "versionEx", method);
    return XmlBytes(document);
}

}  // namespace vmtest
