/*
 * Maps Windows pipe names onto Unix-domain sockets in one checked folder. GetPipePath turns a name
 * into a socket path, and CheckPipeFolder vets the folder. ConnectPipe does both, connects, then
 * checks the server's uid through GetPeerCredentials. PipeListener::Open keeps one listening
 * socket per path in a process-wide map of weak pointers under g_listenersLock. It replaces an
 * existing socket file only when a probe finds nobody listening, and the last owner's destructor
 * removes the file it made.
 */
#include "platform/NamedPipe.h"

#include "platform/GoStdMutex.h"
#include "platform/WinError.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

namespace vmplat {

namespace {

constexpr char kPipePrefix[] = "\\\\.\\pipe\\";
// sizeof counts the terminating zero, so one is taken off to compare only the prefix's characters.
constexpr std::size_t kPipePrefixLength = sizeof(kPipePrefix) - 1;

bool StartsWithIgnoringCase(const std::string& text, const char* prefix, std::size_t length)
{
    if (text.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(prefix[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

bool FillAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // The copy below needs room for the terminating zero too, so a path as long as sun_path is
    // refused.
    if (path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The socket path of a pipe name in a checked folder.
DWORD ResolvePipe(const std::string& pipeName, std::string& path)
{
    if (const DWORD error = GetPipePath(pipeName, path); error != ERROR_SUCCESS) return error;
    // The name is checked first, so a bad name gives ERROR_INVALID_NAME even when the folder would
    // also be refused.
    return CheckPipeFolder(GetPipeFolder());
}

bool SoPeerCred(int fd, PeerCredentials* credentials)
{
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    credentials->pid = peer.pid;
    credentials->uid = peer.uid;
    credentials->gid = peer.gid;
    return true;
}

std::atomic<PeerCredentialsSource> g_credentialsSource{nullptr};

CGoStdMutex g_listenersLock;
// Weak pointers never keep a listener alive, so releasing its last shared_ptr runs the destructor
// that removes the socket file; Open erases an expired entry when it next asks for that path.
std::map<std::string, std::weak_ptr<PipeListener>> g_listeners GUARDED_BY(g_listenersLock);

int NewSocket() { return socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

// Whether a process listens on the socket file: a connect that is accepted
// or queued says so; a refused one leaves the file stale.
bool SomeoneListens(const sockaddr_un& address)
{
    const int probe = NewSocket();
    // With no probe socket the file counts as in use, so Open answers ERROR_PIPE_BUSY instead of
    // removing it.
    if (probe < 0) return true;
    const int result = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    const int err = errno;
    close(probe);
    // The probe is non-blocking: EAGAIN means a full backlog and EINPROGRESS a pending connection,
    // both a live listener; ECONNREFUSED means nobody listens.
    return result == 0 || err == EAGAIN || err == EINPROGRESS;
}

}  // namespace

std::string GetPipeFolder()
{
    const char* folder = std::getenv("VM_PIPE_DIR");
    return folder != nullptr && *folder != '\0' ? folder : kDefaultPipeFolder;
}

DWORD GetPipePath(const std::string& pipeName, std::string& path)
{
    path.clear();
    if (!StartsWithIgnoringCase(pipeName, kPipePrefix, kPipePrefixLength)) return ERROR_INVALID_NAME;
    const std::string name = pipeName.substr(kPipePrefixLength);
    // The name must be a single file name in the folder: "." or ".." would name the folder or its
    // parent, a slash another folder, and a NUL would cut the socket address short.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return ERROR_INVALID_NAME;
    }
    std::string full = GetPipeFolder() + "/" + name;
    sockaddr_un address{};
    // On Linux sun_path holds 108 bytes, so a full path of 108 characters or more has no room for
    // its terminator.
    if (full.size() >= sizeof(address.sun_path)) return ERROR_FILENAME_EXCED_RANGE;
    path = std::move(full);
    return ERROR_SUCCESS;
}

DWORD CheckPipeFolder(const std::string& folder)
{
    struct stat info {};
    // lstat rather than stat, so a symbolic link to a folder is refused as not a folder.
    if (lstat(folder.c_str(), &info) != 0) return errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno);
    if (!S_ISDIR(info.st_mode)) return ERROR_ACCESS_DENIED;
    if (info.st_uid != 0 && info.st_uid != geteuid()) return ERROR_ACCESS_DENIED;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

DWORD ConnectPipe(const std::string& pipeName, int* fd)
{
    *fd = -1;
    std::string path;
    if (const DWORD error = ResolvePipe(pipeName, path); error != ERROR_SUCCESS) {
        // A missing folder means no server has made it, which a client sees as a pipe that does
        // not exist.
        return error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : error;
    }
    sockaddr_un address{};
    FillAddress(path, address);
    const int socketFd = NewSocket();
    if (socketFd < 0) return Win32ErrorFromErrno(errno);
    if (connect(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int err = errno;
        close(socketFd);
        if (err == EAGAIN) return ERROR_PIPE_BUSY;
        if (err == ECONNREFUSED || err == ENOENT) return ERROR_FILE_NOT_FOUND;
        return Win32ErrorFromErrno(err);
    }
    PeerCredentials server;
    // The server's identity is known only once connected, so the check comes after connect and the
    // socket is closed on refusal.
    if (!GetPeerCredentials(socketFd, &server) || !IsAcceptablePipeServer(server.uid)) {
        close(socketFd);
        return ERROR_ACCESS_DENIED;
    }
    *fd = socketFd;
    return ERROR_SUCCESS;
}

PipeListener::~PipeListener()
{
    close(m_fd);
    // The name goes with its last instance, unless another socket has taken
    // the path meanwhile.
    struct stat info {};
    // The inode recorded by Open tells whether the file at the path is still the socket this
    // listener bound.
    if (lstat(m_path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_ino == m_inode) unlink(m_path.c_str());
}

DWORD PipeListener::Open(const std::string& pipeName, mode_t mode, int backlog, std::shared_ptr<PipeListener>& listener)
{
    listener.reset();
    std::string path;
    if (const DWORD error = GetPipePath(pipeName, path); error != ERROR_SUCCESS) return error;
    // The lock spans lookup through registration, so two threads opening one name share one socket
    // instead of both binding.
    CGoScopedLock guard(g_listenersLock);
    if (auto found = g_listeners.find(path); found != g_listeners.end()) {
        listener = found->second.lock();
        if (listener) return ERROR_SUCCESS;
        g_listeners.erase(found);
    }
    const std::string folder = GetPipeFolder();
    // EEXIST is accepted, and the existing folder is then checked like a new one.
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return Win32ErrorFromErrno(errno);
    if (const DWORD error = CheckPipeFolder(folder); error != ERROR_SUCCESS) return error;

    sockaddr_un address{};
    FillAddress(path, address);
    const int fd = NewSocket();
    if (fd < 0) return Win32ErrorFromErrno(errno);
    int result = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    if (result != 0 && errno == EADDRINUSE) {
        struct stat info {};
        // Only a socket file that nobody answers on is removed; any other file, or a live
        // listener, leaves the name busy.
        if (lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || SomeoneListens(address)) {
            close(fd);
            return ERROR_PIPE_BUSY;
        }
        unlink(path.c_str());
        result = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    }
    struct stat made {};
    // The mode is narrowed to at most 0666 after bind, and the final lstat records the inode that
    // the destructor compares before unlinking.
    if (result != 0 || chmod(path.c_str(), 0666 & mode) != 0 || listen(fd, backlog) != 0 ||
        lstat(path.c_str(), &made) != 0) {
        // errno is read before close, which could change it.
        const DWORD error = Win32ErrorFromErrno(errno);
        close(fd);
        return error;
    }
    listener.reset(new PipeListener(fd, path, made.st_ino));
    g_listeners[path] = listener;
    return ERROR_SUCCESS;
}

PeerCredentialsSource SetPeerCredentialsSource(PeerCredentialsSource source)
{
    return g_credentialsSource.exchange(source);
}

bool GetPeerCredentials(int fd, PeerCredentials* credentials)
{
    const PeerCredentialsSource source = g_credentialsSource.load();
    return source != nullptr ? source(fd, credentials) : SoPeerCred(fd, credentials);
}

uid_t GetGuestUserId()
{
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    if (getpwnam_r("nobody", &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr) return found->pw_uid;
    // 65534 is also returned when the nobody entry does not fit the 1024-byte buffer.
    return 65534;
}

bool IsAcceptablePipeServer(uid_t serverUid) { return serverUid == 0 || serverUid == geteuid(); }

bool IsAcceptablePipeClient(uid_t clientUid) { return clientUid != GetGuestUserId(); }

}  // namespace vmplat
