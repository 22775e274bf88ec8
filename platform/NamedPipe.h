// Local named pipes, standing in for "\\.\pipe\NAME" with CreateFile,
// CreateNamedPipe and the pipe's security descriptor.
//
// A pipe is the Unix-domain stream socket NAME in the pipe folder: the
// variable VM_PIPE_DIR when set (tests, the stand-in agent), else
// /run/Quillmere, where a system service listens. The folder is used only
// when lstat shows a real folder (not a link) owned by root or the user and
// writable by its owner alone, so nobody else can put a socket in its place.
//
// Both ends check the peer with SO_PEERCRED, which Windows does through the
// pipe's access list: a client accepts only a server running as root or as
// itself; a server's socket is open to every local user (0666) and refuses
// the guest account (the nobody user) once connected, since a socket has no
// access list that could refuse it earlier.
//
// Where it differs: a connect never waits for a free instance (a full backlog
// is ERROR_PIPE_BUSY at once); the instances of one name in a process share
// one listening socket, which stays while any instance of the name lives and
// is removed with the last one; a socket left by an ended process is replaced
// only when nobody listens on it.
#pragma once

#include "platform/WinTypes.h"

#include <sys/types.h>

#include <memory>
#include <string>

namespace vmplat {

constexpr const char* kDefaultPipeFolder = "/run/Quillmere";

// VM_PIPE_DIR when set and not empty, else kDefaultPipeFolder.
std::string GetPipeFolder();

// The socket path of "\\.\pipe\NAME" (the prefix in any letter case).
// ERROR_INVALID_NAME for another form, an empty name, ".", ".." or a name
// holding "/"; ERROR_FILENAME_EXCED_RANGE when the path does not fit a
// socket address.
DWORD GetPipePath(const std::string& pipeName, std::string& path);

// ERROR_SUCCESS for a usable pipe folder; ERROR_PATH_NOT_FOUND when it is
// missing; ERROR_ACCESS_DENIED for a link, a non-folder, another owner, or
// write access for group or others.
DWORD CheckPipeFolder(const std::string& folder);

// CreateFile on a pipe: a connected non-blocking, close-on-exec socket in
// *fd. ERROR_FILE_NOT_FOUND when nobody listens on the name,
// ERROR_PIPE_BUSY when its backlog is full, ERROR_ACCESS_DENIED when the
// server is neither root nor this user (or the folder is refused), else the
// name's or the system's error.
DWORD ConnectPipe(const std::string& pipeName, int* fd);

// The listening socket of one pipe name, shared by the instances of the name
// in this process.
class PipeListener {
public:
    ~PipeListener();
    PipeListener(const PipeListener&) = delete;
    PipeListener& operator=(const PipeListener&) = delete;

    // The listener of the name: the one this process has, else a new socket
    // (mode 0666 & mode, the given backlog) in the checked pipe folder, which
    // is created (0755) when missing. ERROR_PIPE_BUSY when another process
    // listens on the name; else as GetPipePath, CheckPipeFolder or the
    // system.
    static DWORD Open(const std::string& pipeName, mode_t mode, int backlog, std::shared_ptr<PipeListener>& listener);

    // Non-blocking and close-on-exec.
    int GetFd() const { return m_fd; }
    const std::string& GetPath() const { return m_path; }

private:
    PipeListener(int fd, std::string path, ino_t inode) : m_fd(fd), m_path(std::move(path)), m_inode(inode) {}

    int m_fd;
    std::string m_path;
    ino_t m_inode;  // the socket file this listener made
};

// The process at the other end of a connected local socket.
struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Where the peer's credentials come from: SO_PEERCRED unless a test installs
// its own source. Installing returns the previous one; null restores
// SO_PEERCRED.
using PeerCredentialsSource = bool (*)(int fd, PeerCredentials* credentials);
PeerCredentialsSource SetPeerCredentialsSource(PeerCredentialsSource source);
// False (last error set) when the source cannot tell.
bool GetPeerCredentials(int fd, PeerCredentials* credentials);

// The user id of the guest account ("nobody"; 65534 when the system has no
// such user).
uid_t GetGuestUserId();
// A client talks only to a server running as root or as its own user.
bool IsAcceptablePipeServer(uid_t serverUid);
// A server serves every local user but the guest.
bool IsAcceptablePipeClient(uid_t clientUid);

}  // namespace vmplat
