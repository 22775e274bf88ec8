// A stand-in for the agent service, built on the transport's server side:
// it starts the transport, listens on a pipe in VM_PIPE_DIR and serves the
// general API and a test interface (see AgentStandInClasses.h). Tests start
// it as the other process of a connection.
//
//     VmAgentStandIn NAME [options]
//       --choose          the server chooses the traffic method
//       --version TEXT    protocol version (default 1.0)
//       --suspend         the server is suspended
//       --delay MS        each "Echo" waits this long before answering
//       --size BYTES      each "Echo" answers this many bytes of text
//       --drop            the process ends in the middle of an "Echo"
//       --oversize        an "Echo" first sends a frame too long to take
//       --files N         the process may hold at most N descriptors
//       --greeting MS     a client's greeting must end within MS
//       and the options of the agent's encryption service, which it serves
//       as well (see VmAgentEncryptionService.h)
//
// It prints "ready" once it listens and one line for each request it
// serves ("call METHOD", with "object=N" or "state=N" where the method has
// one), and stops when its standard input ends.
#include "ZiVir/rtl/component/GoClassFactoryFor.h"
#include "ZiVir/rtl/component/GoClassManager.h"
#include "ZiVir/rtl/component/GoUnknown.h"
#include "ZiVir/rtl/xml/GoXmlAttrValues.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "ZiVir/xmlrpc/GoInitXmlRpcEx.h"
#include "ZiVir/xmlrpc/GoXmlRpcServerControl.h"
#include "ZiVir/xmlrpc/base/GoThreadContextTable.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcDelays.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcServer.h"
#include "ZiVir/xmlrpc/manager/GoCloseClientContextRequest.h"
#include "ZiVir/xmlrpc/manager/GoCurrentClientContext.h"
#include "ZiVir/xmlrpc/stream/GoXmlRpcClientContextEx.h"
#include "tools/AgentStandInClasses.h"
#include "tools/VmAgentEncryptionService.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct Options {
    std::string pipe;
    bool choose = false;
    std::string version = "1.0";
    bool suspend = false;
    int delayMs = 0;
    int size = -1;
    bool drop = false;
    bool oversize = false;
    int files = 0;
    int greetingMs = 0;
};

Options g_options;
std::atomic<DWORD> g_nextObject{7};

void Say(const std::string& line)
{
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    const std::string text = line + "\n";
    if (write(STDOUT_FILENO, text.data(), text.size()) < 0) return;
}

CGoXmlTag* RequestOf(CGoXmlDocument* request) { return request->GetBody()->FindChild("XmlRpcRequest"); }

CGoXmlTag* AnswerOf(CGoXmlDocument* response)
{
    CGoXmlTag* answer = nullptr;
    CGoXmlRpcClientContext::GetResponse(response, &answer);
    return answer;
}

class GeneralApi final : public CGoXmlRpcServerImpl {
public:
    HRESULT ProcessRequest(CGoXmlDocument* request, CGoXmlDocument* response) override
    {
        CGoXmlTag* call = RequestOf(request);
        std::string method;
        GoXmlGetAttrString(call, "method", method, "");
        CGoXmlTag* answer = AnswerOf(response);
        if (method == "CloseClientContext") {
            int state = -1;
            GoXmlReadInt(call, "state", &state, -1);
            Say("call CloseClientContext state=" + std::to_string(state));
        } else if (method == "CreateInstance") {
            const DWORD object = g_nextObject++;
            GoXmlWriteULong(answer, "object", object);
            Say("call CreateInstance object=" + std::to_string(object));
        } else if (method == "DeleteObject") {
            DWORD object = 0;
            GoXmlReadULong(call, "object", &object, 0);
            Say("call DeleteObject object=" + std::to_string(object));
        } else if (method == "CallObjectMethod") {
            std::string object;
            std::string name;
            CGoXmlTag* target = call->FindChild("CallObjectMethod");
            GoXmlGetAttrString(target, "object", object, "");
            GoXmlGetAttrString(target, "method", name, "");
            Say("call CallObjectMethod object=" + object + " method=" + name);
        } else if (method == "GoCreateGuid") {
            int count = 0;
            GoXmlReadInt(call, "count", &count, 0);
            GoXmlWriteInt(answer, "count", count);
            CGoXmlTag* guids = answer->AddChild("guids");
            for (int i = 1; i <= count; ++i) {
                GUID guid{};
                guid.Data1 = static_cast<DWORD>(i);
                GoXmlWriteGuid(guids->AddChild("guid"), "", guid);
            }
            Say("call GoCreateGuid count=" + std::to_string(count));
        } else {
            Say("call " + method);
        }
        return S_OK;
    }
};

// Writes the start of a frame whose body never ends within the size a
// reader takes: the reader must give the connection up.
void SendOversizeFrame()
{
    const CGoCurrentClientContext current;
    auto* context = dynamic_cast<CGoXmlRpcClientContextEx*>(current.Get());
    CGoStream* stream = nullptr;
    if (context == nullptr || FAILED(context->GetStream(&stream))) return;
    const std::string frame = "<packet>" + std::string(64 * 1024, 'A');
    if (send(stream->GetHandle(), frame.data(), frame.size(), MSG_NOSIGNAL) < 0) Say("oversize not sent");
    stream->Release();
}

class TestInterface final : public CGoXmlRpcServerImpl {
public:
    HRESULT ProcessRequest(CGoXmlDocument* request, CGoXmlDocument* response) override
    {
        CGoXmlTag* call = RequestOf(request);
        std::string method;
        GoXmlGetAttrString(call, "method", method, "");
        Say("call " + method);
        if (g_options.drop) _exit(3);
        if (g_options.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(g_options.delayMs));
        if (g_options.oversize) SendOversizeFrame();
        std::string text;
        GoXmlReadString(call, "Echo", text, "");
        if (g_options.size >= 0) text.assign(static_cast<std::size_t>(g_options.size), 'x');
        GoXmlWriteString(AnswerOf(response), "Echo", text.c_str());
        return S_OK;
    }
};

// The classes served; a new interface is one more entry.
const GoClassRegistration kClasses[] = {
    {&IID_CGeneralAPI, &CGoClassFactoryFor<GeneralApi>::Create},
    {&kStandInTestClass, &CGoClassFactoryFor<TestInterface>::Create},
    {nullptr, nullptr},
};

bool ParseOptions(int argc, char** argv)
{
    if (argc < 2) return false;
    g_options.pipe = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--choose") {
            g_options.choose = true;
        } else if (option == "--suspend") {
            g_options.suspend = true;
        } else if (option == "--drop") {
            g_options.drop = true;
        } else if (option == "--oversize") {
            g_options.oversize = true;
        } else if (option == "--version" && hasValue) {
            g_options.version = argv[++i];
        } else if (option == "--delay" && hasValue) {
            g_options.delayMs = std::atoi(argv[++i]);
        } else if (option == "--files" && hasValue) {
            g_options.files = std::atoi(argv[++i]);
        } else if (option == "--greeting" && hasValue) {
            g_options.greetingMs = std::atoi(argv[++i]);
        } else if (option == "--size" && hasValue) {
            g_options.size = std::atoi(argv[++i]);
        } else if (!ParseAgentServiceOption(option)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!ParseOptions(argc, argv)) {
        std::fprintf(stderr,
                     "usage: VmAgentStandIn NAME [--choose] [--version TEXT] [--suspend] [--delay MS] "
                     "[--size BYTES] [--drop] [--oversize] [--files N] [--greeting MS]\n");
        return 2;
    }
    if (g_options.files > 0) {
        const rlimit files{static_cast<rlim_t>(g_options.files), static_cast<rlim_t>(g_options.files)};
        if (setrlimit(RLIMIT_NOFILE, &files) != 0) return 7;
    }
    if (g_options.greetingMs > 0) GoSetXmlRpcDelay(kGoDelayServerGreeting, g_options.greetingMs);
    // The served classes learn their connection through the thread's cell.
    GoInitThreadContextTable();
    if (GoInitClassManager() != S_OK || GoRegisterClasses(kClasses) != S_OK ||
        RegisterAgentEncryptionService() != S_OK) {
        return 4;
    }
    if (GoInitXmlRpcEx(0, g_options.version.c_str(), "5.7.801.0", g_options.choose) != S_OK) return 5;
    if (g_options.suspend) GoSuspendXmlRpcServer(1);
    if (GoListenPipe("\\\\.\\pipe\\" + g_options.pipe) != S_OK) {
        GoShutdownXmlRpc();
        return 6;
    }
    Say("ready");
    char byte = 0;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    ReleaseUnansweredCalls();
    GoShutdownXmlRpc();
    GoShutdownClassManager();
    GoUninitThreadContextTable();
    return 0;
}
