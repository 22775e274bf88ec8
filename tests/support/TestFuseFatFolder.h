// A folder on a FUSE file system of the test's own that numbers its entries
// the way FAT and exFAT do: they store no inode numbers, so the driver hands
// one out when it reads an entry and a new one when it reads it again after
// dropping it from its cache. Here Renumber() stands for that drop: every
// entry but the root and those held open gets a new number, and the kernel,
// which caches nothing of this file system unless a test lets it
// (LetTheKernelCache), sees it at the next look. Like FAT, names ignore ASCII
// case and there are no links. The mount names its driver "fusefat", as the
// FAT driver over FUSE does. Like the FAT and exFAT drivers over FUSE, it
// tells no birth time; it keeps each entry's modification time, which a write
// or a change of size sets, for a folder the making, removing or renaming of
// an entry in it, and a test may set. Those times come from a clock of its
// own, which a test may move on an hour so that what is done next is done
// later than all before, to whatever step times are compared.
//
// Numbering::PerName numbers as libfuse 2 does under the exFAT driver: every
// spelling of a name gets a number of its own when it is looked up, the file
// held open or not, and renames take no flags (the kernel then answers
// EINVAL for RENAME_NOREPLACE).
//
// Folding::UpCaseTable compares names as exFAT's up-case table does: beyond
// ASCII, a letter is one with its uppercase letter only where that maps back
// to it (ä and Ä, σ and Σ), so ß and ẞ, µ (micro sign) and μ, K (Kelvin sign)
// and K, ſ and s, ǅ and ǆ are two names each, as they are on exFAT.
//
// As libfuse does under the exFAT and FAT drivers, a file deleted while it is
// open anywhere is not removed but renamed in its folder to ".fuse_hidden"
// followed by its number and a count, in hex, and stays the same file there
// until its last opener closes it; only then does it go.
//
// Times::BothAtOnce answers a request that sets the modification time
// without the access time (futimens with UTIME_OMIT for it) with success and
// changes nothing, as the exFAT driver over libfuse 2 does.
//
// The mount is the server's own (tests/support/TestFuseServer.h); a test
// runs its checks in the server's mount namespace through Inside() or
// ThreadInside. Where nothing can be mounted Ready() is false and the test
// skips.
#pragma once

#include "tests/support/TestFuseServer.h"
#include "tests/support/TestMountNamespace.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <locale.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vmtest {

class FuseFatFolder {
public:
    enum class Numbering { PerEntry, PerName };
    enum class Folding { Ascii, UpCaseTable };
    enum class Times { EachAlone, BothAtOnce };

    // Mounts the file system on `mountPoint` (an empty folder) in the
    // server's namespace.
    explicit FuseFatFolder(std::string mountPoint, Numbering numbering = Numbering::PerEntry,
                           Folding folding = Folding::Ascii, Times times = Times::EachAlone)
        : m_mountPoint(std::move(mountPoint)), m_numbering(numbering), m_folding(folding), m_times(times)
    {}

    bool Ready() const { return m_process.Ready(); }
    // The mounted folder, as Inside() reaches it.
    const std::string& Folder() const { return m_mountPoint; }

    // Every entry not held open gets a new number; true once done.
    bool Renumber() const { return Tell('r'); }

    // The device is pulled once the next rename is done: every request
    // after it fails with EIO.
    bool PullAfterNextRename() const { return Tell('p'); }

    // The driver ends once it has made the next file, as one killed while a
    // copy is being written: the new file is there, and every call after
    // answers ENOTCONN. True once told.
    bool EndAfterNextCreate() const { return Tell('k'); }

    // The file system's clock moves on an hour; true once done.
    bool PassAnHour() const { return Tell('h'); }

    // From now on the kernel may keep what it is told of an entry for an
    // hour, as drivers let it keep it for a while (libfuse 2 for a second):
    // once the driver is gone, a look-up it kept is still answered.
    bool LetTheKernelCache() const { return Tell('c'); }

    // The driver is killed: the mount stays where a thread is still inside
    // its namespace (ThreadInside), and every call on it answers ENOTCONN.
    // True once the server is gone.
    bool KillDriver() { return m_process.Kill(); }

    // Runs the checks in a child process inside the mount's namespace
    // (TestMountNamespace.h).
    std::string Inside(const std::function<std::string()>& checks) const
    {
        return InsideMountsOf(m_process.Server(), checks);
    }

    // While it lives, the calling thread alone is in the mount's namespace
    // (TestMountNamespace.h).
    class ThreadInside : public ThreadInMountsOf {
    public:
        explicit ThreadInside(const FuseFatFolder& folder) : ThreadInMountsOf(folder.m_process.Server()) {}
    };

private:
    // Asks the server to do what the question names; true once done.
    bool Tell(char question) const
    {
        char done = 0;
        return m_process.Ask(question, &done, 1) && done == 1;
    }

    class Server : public FuseServer {
    public:
        Server(Numbering numbering, Folding folding, Times times) : m_numbering(numbering), m_times(times)
        {
            m_nodes[FUSE_ROOT_ID] = Node{true, FUSE_ROOT_ID, 0, FUSE_ROOT_ID, 0, {}, {}, Now()};
            m_byNumber[FUSE_ROOT_ID] = FUSE_ROOT_ID;
            if (folding == Folding::UpCaseTable) m_letters = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        }
        ~Server() override
        {
            if (m_letters != nullptr) ::freelocale(m_letters);
        }
        Server(const Server&) = delete;
        Server& operator=(const Server&) = delete;

    protected:
        void AnswerTest(int control, char question) override
        {
            if (question == 'p') m_pullAfterRename = true;
            else if (question == 'k') m_endAfterCreate = true;
            else if (question == 'h') m_clockAhead += 3600 * std::int64_t{1000000000};
            else if (question == 'c') m_kept = 3600;
            else RenumberAll();
            const char done = 1;
            (void)!::send(control, &done, 1, MSG_NOSIGNAL);
        }

    private:
        struct Node {
            bool folder = false;
            std::uint64_t key = 0;
            std::uint64_t parent = 0;
            std::uint64_t number = 0;
            int opens = 0;
            std::string data;
            // Name as given -> key.
            std::map<std::string, std::uint64_t> children;
            // Last write, nanoseconds since 1970.
            std::int64_t modified = 0;
            // Deleted while open: under a hidden name until closed.
            bool hidden = false;
        };

        // The file system's clock.
        std::int64_t Now() const
        {
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME, &now);
            return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec + m_clockAhead;
        }

        // The name as the file system compares it: ASCII letters in one
        // case; with the up-case table, each letter as its uppercase letter
        // where that maps back to it. A byte that is not UTF-8 stays apart
        // from every letter.
        std::u32string Folded(const std::string& name) const
        {
            std::u32string folded;
            for (std::size_t i = 0; i < name.size();) {
                const auto lead = static_cast<unsigned char>(name[i]);
                const std::size_t length = lead < 0x80       ? 1
                                           : lead >> 5 == 6  ? 2
                                           : lead >> 4 == 14 ? 3
                                           : lead >> 3 == 30 ? 4
                                                             : 0;
                char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
                bool valid = length != 0 && i + length <= name.size();
                for (std::size_t k = 1; valid && k < length; ++k) {
                    const auto next = static_cast<unsigned char>(name[i + k]);
                    valid = next >> 6 == 2;
                    c = (c << 6) | (next & 0x3F);
                }
                if (!valid) {
                    folded.push_back(0xDC00 + lead);
                    ++i;
                    continue;
                }
                i += length;
                if (m_letters == nullptr) {
                    folded.push_back(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
                    continue;
                }
                const wint_t upper = ::towupper_l(static_cast<wint_t>(c), m_letters);
                folded.push_back(::towlower_l(upper, m_letters) == static_cast<wint_t>(c) ? static_cast<char32_t>(upper)
                                                                                          : c);
            }
            return folded;
        }

        Node* ByNumber(std::uint64_t number)
        {
            const auto found = m_byNumber.find(number);
            return found == m_byNumber.end() ? nullptr : &m_nodes[found->second];
        }
        // The child's entry in the folder, its case ignored.
        std::map<std::string, std::uint64_t>::iterator Find(Node& folder, const std::string& name)
        {
            const std::u32string folded = Folded(name);
            return std::find_if(folder.children.begin(), folder.children.end(),
                                [&](const auto& child) { return Folded(child.first) == folded; });
        }

        void RenumberAll()
        {
            for (auto& [key, node] : m_nodes) {
                if (key == FUSE_ROOT_ID || node.opens > 0) continue;
                node.number = m_next++;
                // The old number still reaches it for what the kernel asks
                // in between, as the driver's cache would.
                m_byNumber[node.number] = key;
            }
            std::erase_if(m_spellings, [&](const auto& spelling) { return m_nodes[spelling.first.first].opens == 0; });
        }

        // The number the kernel knows the node by under the name as spelled.
        std::uint64_t NumberOf(const Node& node, const std::string& spelling)
        {
            if (m_numbering == Numbering::PerEntry || node.key == FUSE_ROOT_ID) return node.number;
            const auto [at, added] = m_spellings.try_emplace({node.key, spelling}, m_next);
            if (added) m_byNumber[m_next++] = node.key;
            return at->second;
        }

        static fuse_attr AttributesOf(const Node& node, std::uint64_t number)
        {
            fuse_attr attr{};
            attr.ino = number;
            attr.mode = node.folder ? (S_IFDIR | 0755) : (S_IFREG | 0644);
            attr.nlink = 1;
            attr.size = node.data.size();
            attr.blocks = (attr.size + 511) / 512;
            attr.uid = ::getuid();
            attr.gid = ::getgid();
            attr.blksize = 4096;
            attr.mtime = static_cast<std::uint64_t>(node.modified / 1000000000);
            attr.mtimensec = static_cast<std::uint32_t>(node.modified % 1000000000);
            return attr;
        }

        void ReplyEntry(int fuse, const fuse_in_header& in, const Node& node, const std::string& spelling)
        {
            fuse_entry_out out{};
            out.nodeid = NumberOf(node, spelling);
            out.generation = 1;
            out.entry_valid = out.attr_valid = m_kept;  // unless told, nothing cached: every look asks again
            out.attr = AttributesOf(node, out.nodeid);
            Reply(fuse, in, 0, &out, sizeof out);
        }

        // Makes the named child of the folder; null when the name is taken.
        Node* Make(Node& folder, const std::string& name, bool isFolder)
        {
            if (Find(folder, name) != folder.children.end()) return nullptr;
            const std::uint64_t key = m_nextKey++;
            Node& node = m_nodes[key];
            node.folder = isFolder;
            node.key = key;
            node.parent = folder.key;
            node.number = m_next++;
            node.modified = Now();
            m_byNumber[node.number] = key;
            folder.children[name] = key;
            folder.modified = node.modified;
            return &node;
        }

        void Remove(int fuse, const fuse_in_header& in, Node& folder, const char* name, bool isFolder)
        {
            const auto child = Find(folder, name);
            if (child == folder.children.end()) return Reply(fuse, in, ENOENT);
            Node& node = m_nodes[child->second];
            if (node.folder != isFolder) return Reply(fuse, in, isFolder ? ENOTDIR : EISDIR);
            if (isFolder && !node.children.empty()) return Reply(fuse, in, ENOTEMPTY);
            if (!isFolder && node.opens > 0) {
                Hide(folder, child, name);
            } else {
                folder.children.erase(child);
            }
            folder.modified = Now();
            Reply(fuse, in, 0);
        }

        // The open file deleted under the spelling takes a hidden name that
        // no entry of the folder has, keeping the number the kernel knows
        // it by.
        void Hide(Node& folder, std::map<std::string, std::uint64_t>::iterator child, const std::string& spelling)
        {
            const std::uint64_t key = child->second;
            const std::uint64_t number = NumberOf(m_nodes[key], spelling);
            std::string hidden;
            do {
                char name[32];
                std::snprintf(name, sizeof name, ".fuse_hidden%08x%08x", static_cast<unsigned>(number),
                              static_cast<unsigned>(++m_hiddenCount));
                hidden = name;
            } while (Find(folder, hidden) != folder.children.end());
            if (m_numbering == Numbering::PerName) m_spellings[{key, hidden}] = number;
            folder.children.erase(child);
            folder.children[hidden] = key;
            m_nodes[key].hidden = true;
        }

        // Its last opener closed it: a hidden file goes.
        void Released(Node& node)
        {
            if (node.opens > 0 || !node.hidden) return;
            node.hidden = false;
            Node& folder = m_nodes[node.parent];
            std::erase_if(folder.children, [&](const auto& child) { return child.second == node.key; });
            folder.modified = Now();
        }

        void Rename(int fuse, const fuse_in_header& in, Node& from, std::uint64_t toNumber, const char* names,
                    std::uint32_t flags)
        {
            const std::string oldName = names;
            const std::string newName = names + oldName.size() + 1;
            Node* to = ByNumber(toNumber);
            const auto child = Find(from, oldName);
            if (to == nullptr || child == from.children.end()) return Reply(fuse, in, ENOENT);
            const std::uint64_t key = child->second;
            const auto existing = Find(*to, newName);
            if (existing != to->children.end() && existing->second != key) {
                if ((flags & RENAME_NOREPLACE) != 0) return Reply(fuse, in, EEXIST);
                if (m_nodes[existing->second].folder) return Reply(fuse, in, EEXIST);
                to->children.erase(existing);
            }
            // The same entry when only its case changes.
            from.children.erase(child);
            to->children[newName] = key;
            m_nodes[key].parent = to->key;
            from.modified = to->modified = Now();
            m_pulled = m_pullAfterRename;
            Reply(fuse, in, 0);
        }

        void Answer(int fuse, const fuse_in_header& in, const char* body) override
        {
            if (m_pulled) return Reply(fuse, in, EIO);
            Node* node = ByNumber(in.nodeid);
            if (node == nullptr) return Reply(fuse, in, ESTALE);
            switch (in.opcode) {
            case FUSE_LOOKUP: {
                if (!node->folder) return Reply(fuse, in, ENOTDIR);
                const auto child = Find(*node, body);
                if (child == node->children.end()) return Reply(fuse, in, ENOENT);
                return ReplyEntry(fuse, in, m_nodes[child->second], body);
            }
            case FUSE_GETATTR:
            case FUSE_SETATTR: {
                if (in.opcode == FUSE_SETATTR) {
                    fuse_setattr_in set{};
                    std::memcpy(&set, body, sizeof set);
                    if ((set.valid & FATTR_SIZE) != 0) {
                        node->data.resize(set.size);
                        node->modified = Now();
                    }
                    const bool timeAlone = (set.valid & FATTR_ATIME) == 0;
                    if ((set.valid & FATTR_MTIME) != 0 && !(m_times == Times::BothAtOnce && timeAlone))
                        node->modified = (set.valid & FATTR_MTIME_NOW) != 0
                                             ? Now()
                                             : static_cast<std::int64_t>(set.mtime) * 1000000000 + set.mtimensec;
                }
                fuse_attr_out out{};
                out.attr_valid = m_kept;
                out.attr = AttributesOf(*node, m_numbering == Numbering::PerName ? in.nodeid : node->number);
                return Reply(fuse, in, 0, &out, sizeof out);
            }
            case FUSE_MKDIR:
            case FUSE_MKNOD: {
                const char* name = body + (in.opcode == FUSE_MKDIR ? sizeof(fuse_mkdir_in) : sizeof(fuse_mknod_in));
                Node* made = Make(*node, name, in.opcode == FUSE_MKDIR);
                if (made == nullptr) return Reply(fuse, in, EEXIST);
                return ReplyEntry(fuse, in, *made, name);
            }
            case FUSE_CREATE: {
                const char* name = body + sizeof(fuse_create_in);
                Node* made = Make(*node, name, false);
                if (made == nullptr) return Reply(fuse, in, EEXIST);
                ++made->opens;
                struct {
                    fuse_entry_out entry;
                    fuse_open_out open;
                } out{};
                out.entry.nodeid = NumberOf(*made, name);
                out.entry.generation = 1;
                out.entry.entry_valid = out.entry.attr_valid = m_kept;
                out.entry.attr = AttributesOf(*made, out.entry.nodeid);
                out.open.fh = made->key;
                Reply(fuse, in, 0, &out, sizeof out);
                if (m_endAfterCreate) ::_exit(0);
                return;
            }
            case FUSE_OPEN:
            case FUSE_OPENDIR: {
                ++node->opens;
                fuse_open_out out{};
                out.fh = node->key;
                return Reply(fuse, in, 0, &out, sizeof out);
            }
            case FUSE_RELEASE:
            case FUSE_RELEASEDIR: {
                fuse_release_in release{};
                std::memcpy(&release, body, sizeof release);
                Node& opened = m_nodes[release.fh];
                opened.opens = std::max(0, opened.opens - 1);
                Released(opened);
                return Reply(fuse, in, 0);
            }
            case FUSE_READ: {
                fuse_read_in read{};
                std::memcpy(&read, body, sizeof read);
                const Node& opened = m_nodes[read.fh];
                const std::size_t start = std::min<std::size_t>(read.offset, opened.data.size());
                const std::size_t size = std::min<std::size_t>(read.size, opened.data.size() - start);
                return Reply(fuse, in, 0, opened.data.data() + start, size);
            }
            case FUSE_WRITE: {
                fuse_write_in write{};
                std::memcpy(&write, body, sizeof write);
                Node& opened = m_nodes[write.fh];
                if (opened.data.size() < write.offset + write.size) opened.data.resize(write.offset + write.size);
                std::memcpy(opened.data.data() + write.offset, body + sizeof write, write.size);
                opened.modified = Now();
                fuse_write_out out{};
                out.size = write.size;
                return Reply(fuse, in, 0, &out, sizeof out);
            }
            case FUSE_READDIR: {
                fuse_read_in read{};
                std::memcpy(&read, body, sizeof read);
                std::vector<char> out;
                std::uint64_t index = 0;
                for (const auto& [name, key] : node->children) {
                    if (index++ < read.offset) continue;
                    const std::size_t size = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + name.size());
                    if (out.size() + size > read.size) break;
                    std::vector<char> entry(size, 0);
                    fuse_dirent dirent{};
                    dirent.ino = NumberOf(m_nodes[key], name);
                    dirent.off = index;
                    dirent.namelen = static_cast<std::uint32_t>(name.size());
                    dirent.type = m_nodes[key].folder ? DT_DIR : DT_REG;
                    std::memcpy(entry.data(), &dirent, FUSE_NAME_OFFSET);
                    std::memcpy(entry.data() + FUSE_NAME_OFFSET, name.data(), name.size());
                    out.insert(out.end(), entry.begin(), entry.end());
                }
                return Reply(fuse, in, 0, out.data(), out.size());
            }
            case FUSE_UNLINK: return Remove(fuse, in, *node, body, false);
            case FUSE_RMDIR: return Remove(fuse, in, *node, body, true);
            case FUSE_RENAME: {
                fuse_rename_in rename{};
                std::memcpy(&rename, body, sizeof rename);
                return Rename(fuse, in, *node, rename.newdir, body + sizeof rename, 0);
            }
            case FUSE_RENAME2: {
                if (m_numbering == Numbering::PerName) return Reply(fuse, in, ENOSYS);
                fuse_rename2_in rename{};
                std::memcpy(&rename, body, sizeof rename);
                return Rename(fuse, in, *node, rename.newdir, body + sizeof rename, rename.flags);
            }
            case FUSE_STATFS: {
                fuse_statfs_out out{};
                out.st.blocks = out.st.bfree = out.st.bavail = 1 << 16;
                out.st.bsize = out.st.frsize = 4096;
                out.st.namelen = 255;
                return Reply(fuse, in, 0, &out, sizeof out);
            }
            case FUSE_FLUSH:
            case FUSE_FSYNC:
            case FUSE_FSYNCDIR: return Reply(fuse, in, 0);
            case FUSE_LINK:
            case FUSE_SYMLINK: return Reply(fuse, in, EPERM);  // FAT has no links
            default: return Reply(fuse, in, ENOSYS);
            }
        }

        const Numbering m_numbering;
        const Times m_times;
        // The letters of the up-case table; none where names fold as ASCII.
        locale_t m_letters = nullptr;
        std::map<std::uint64_t, Node> m_nodes;
        std::map<std::uint64_t, std::uint64_t> m_byNumber;
        // Per name: (key, name as spelled) -> number.
        std::map<std::pair<std::uint64_t, std::string>, std::uint64_t> m_spellings;
        // How long the kernel may keep an entry and its attributes, in
        // seconds.
        std::uint64_t m_kept = 0;
        // The count in the names of hidden files.
        std::uint32_t m_hiddenCount = 0;
        bool m_pullAfterRename = false;
        bool m_endAfterCreate = false;
        bool m_pulled = false;
        // How far the file system's clock is ahead of the system's.
        std::int64_t m_clockAhead = 0;
        std::uint64_t m_next = FUSE_ROOT_ID + 1;
        std::uint64_t m_nextKey = FUSE_ROOT_ID + 1;
    };

    std::string m_mountPoint;
    Numbering m_numbering;
    Folding m_folding;
    Times m_times;
    FuseServerProcess m_process{[this](int ready, int control) {
        Server(m_numbering, m_folding, m_times).Serve(m_mountPoint, "fuse.fusefat", ready, control);
    }};
};

}  // namespace vmtest
