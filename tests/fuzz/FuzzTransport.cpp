/*
 * Starts one transport per process on the first call to VmFuzzTransport. It points the pipe and
 * registry directories into the fuzz folder, shortens the server's greeting delay, initializes the
 * class manager and XML-RPC, takes a manager reference and listens on the fuzz pipe. Any failure
 * aborts the process.
 */
#include "tests/fuzz/FuzzTransport.h"

#include "ZiVir/rtl/component/GoClassManager.h"
#include "ZiVir/xmlrpc/GoInitXmlRpcEx.h"
#include "ZiVir/xmlrpc/GoXmlRpcServerControl.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcDelays.h"
#include "tests/fuzz/FuzzTargets.h"

#include <sys/stat.h>

#include <cstdlib>

namespace {

CGoRefPtr<CGoXmlRpcManager> g_manager;

void StopTransport()
{
    // Drops the manager reference before the subsystems that made it are shut down, in the reverse
    // order of starting.
    g_manager.Reset();
    GoShutdownXmlRpc();
    GoShutdownClassManager();
}

CGoXmlRpcManager* StartTransport()
{
    // Nothing of the fuzzing reaches the user's registry, certificates or
    // pipes.
    const std::string pipes = VmFuzzFolder() + "/pipes";
    mkdir(pipes.c_str(), 0700);
    // These are set before any initialization below runs.
    setenv("VM_PIPE_DIR", pipes.c_str(), 1);
    setenv("VM_REGISTRY_DIR", VmFuzzFolder().c_str(), 1);
    // A stalled greeting must not hold a connection for long.
    GoSetXmlRpcDelay(kGoDelayServerGreeting, 1000);
    if (GoInitClassManager() != S_OK || GoInitXmlRpcEx(0, "1.0", "5.7.801.0", true) != S_OK ||
        GoGetXmlRpcManagerRef(g_manager) != S_OK || GoListenPipe(VmFuzzPipeName()) != S_OK) {
        std::abort();
    }
    // Registered only after every start step succeeded.
    std::atexit(&StopTransport);
    return g_manager.Get();
}

}  // namespace

CGoXmlRpcManager* VmFuzzTransport()
{
    // The function-local static starts the transport once, even when several threads ask first.
    static CGoXmlRpcManager* const manager = StartTransport();
    return manager;
}

const std::string& VmFuzzPipeName()
{
    static const std::string name = "\\\\.\\pipe\\fuzz";
    return name;
}
