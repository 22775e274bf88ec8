// The other process of the two-process pipe tests: it drops to another user
// before it connects to a pipe or listens on one, so the peer check sees a
// real foreign user. Run as root:
//
//     VmPipePeer UID connect NAME   connects to \\.\pipe\NAME, then waits for
//                                   the server to close; exits with the
//                                   connect's Win32 error (0 connected)
//     VmPipePeer UID listen NAME    binds the socket as root, drops, listens,
//                                   prints "ready", takes one client and
//                                   exits 0
//
// The pipe folder comes from VM_PIPE_DIR as for every pipe user.
#include "platform/NamedPipe.h"
#include "platform/WinTypes.h"

#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool DropTo(uid_t uid)
{
    return setgroups(0, nullptr) == 0 && setgid(static_cast<gid_t>(uid)) == 0 && setuid(uid) == 0;
}

int Connect(uid_t uid, const std::string& name)
{
    if (!DropTo(uid)) return 100;
    int fd = -1;
    const DWORD error = vmplat::ConnectPipe("\\\\.\\pipe\\" + name, &fd);
    if (error != ERROR_SUCCESS) return static_cast<int>(error);
    pollfd wait{fd, POLLIN, 0};
    char byte = 0;
    while (poll(&wait, 1, -1) >= 0 && recv(fd, &byte, 1, 0) > 0) {
    }
    close(fd);
    return 0;
}

int Listen(uid_t uid, const std::string& name)
{
    std::string path;
    if (vmplat::GetPipePath("\\\\.\\pipe\\" + name, path) != ERROR_SUCCESS) return 101;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return 102;
    chmod(path.c_str(), 0666);
    // The listening socket carries the credentials of the process that calls
    // listen: the dropped user's.
    if (!DropTo(uid) || listen(fd, 5) != 0) return 103;
    std::printf("ready\n");
    std::fflush(stdout);
    const int client = accept(fd, nullptr, nullptr);
    if (client >= 0) close(client);
    close(fd);
    unlink(path.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: VmPipePeer UID connect|listen NAME\n");
        return 2;
    }
    const auto uid = static_cast<uid_t>(std::strtoul(argv[1], nullptr, 10));
    const std::string mode = argv[2];
    if (mode == "connect") return Connect(uid, argv[3]);
    if (mode == "listen") return Listen(uid, argv[3]);
    return 2;
}
