/*
 * Emulates process token handles. OpenProcessToken accepts only the pseudo-handle from
 * GetCurrentProcess and snapshots the uid, login session id and a fresh token id into a Token.
 * That Token is stored in a process-wide, mutex-guarded table keyed by handle number.
 * GetTokenInformation looks up the snapshot, requires TOKEN_QUERY, and writes TokenUser or
 * TokenStatistics. CloseHandle drops the entry, and failures go through FailWith.
 */
#include "platform/ProcessToken.h"

#include "platform/GoStdMutex.h"
#include "platform/WinError.h"

#include <unistd.h>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <unordered_map>

namespace {

// What a token handle stands for: a snapshot taken when it was opened.
struct Token {
    // The desiredAccess given at open, kept unchecked there and tested for TOKEN_QUERY on each
    // query.
    DWORD access = 0;
    uid_t uid = 0;
    // Taken once at open, so a later change to the session id file does not reach an open token.
    DWORD sessionId = 0;
    DWORD tokenId = 0;
};

// The kernel's "no login session" value.
constexpr DWORD kNoLoginSession = 0xFFFFFFFFu;
// Handles from Add start at 0x2000 and rise, so they do not equal this pseudo-handle.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

class TokenTable {
public:
    HANDLE Add(const Token& token)
    {
        CGoScopedLock lock(m_mutex);
        // Numbers are never reused, so a closed handle stays invalid.
        const std::uintptr_t id = m_next;
        // Handles go 0x2000, 0x2004, 0x2008 and so on.
        m_next += 4;
        m_tokens.emplace(id, token);
        return reinterpret_cast<HANDLE>(id);
    }

    std::optional<Token> Find(HANDLE handle)
    {
        CGoScopedLock lock(m_mutex);
        const auto it = m_tokens.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == m_tokens.end()) return std::nullopt;
        // Returns a copy, so the caller can use it after the lock is released even if the handle
        // is closed meanwhile.
        return it->second;
    }

    bool Remove(HANDLE handle)
    {
        CGoScopedLock lock(m_mutex);
        return m_tokens.erase(reinterpret_cast<std::uintptr_t>(handle)) != 0;
    }

    DWORD NextTokenId()
    {
        CGoScopedLock lock(m_mutex);
        // Pre-increment makes the first token id 1.
        return ++m_lastTokenId;
    }

    void SetSessionIdFile(const std::string& path)
    {
        CGoScopedLock lock(m_mutex);
        // An empty path restores the system file.
        m_sessionIdFile = path.empty() ? kSystemSessionIdFile : path;
    }

    std::string SessionIdFile()
    {
        CGoScopedLock lock(m_mutex);
        return m_sessionIdFile;
    }

private:
    static constexpr const char* kSystemSessionIdFile = "/proc/self/sessionid";

    CGoStdMutex m_mutex;
    std::unordered_map<std::uintptr_t, Token> m_tokens GUARDED_BY(m_mutex);
    std::uintptr_t m_next GUARDED_BY(m_mutex) = 0x2000;
    DWORD m_lastTokenId GUARDED_BY(m_mutex) = 0;
    std::string m_sessionIdFile GUARDED_BY(m_mutex) = kSystemSessionIdFile;
};

TokenTable& Tokens()
{
    // Never destroyed: static destructors may still close tokens.
    static TokenTable* const table = new TokenTable;
    return *table;
}

DWORD LoginSessionId()
{
    // The file name is fetched under the lock, but the file is read without holding it.
    std::ifstream in(Tokens().SessionIdFile());
    std::string text;
    if (in && std::getline(in, text)) {
        DWORD id = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
        // The whole line must be a decimal number other than the kernel's no-session value:
        // "4294967295" or "12x" falls through to getsid.
        if (ec == std::errc() && end == text.data() + text.size() && id != kNoLoginSession) return id;
    }
    const pid_t session = ::getsid(0);
    // A failing getsid (-1) gives 0.
    return session > 0 ? static_cast<DWORD>(session) : 0;
}

// Size check shared by both classes: the size needed always goes out.
bool Fits(DWORD needed, DWORD length, const void* information, DWORD* returnLength)
{
    *returnLength = needed;
    // The needed size is stored even for a null or short buffer, so a first call with null learns
    // how much to allocate.
    return information != nullptr && length >= needed;
}

BOOL WriteUser(const Token& token, void* information, DWORD length, DWORD* returnLength)
{
    vmplat::Sid user = vmplat::Sid::ForUnixUser(token.uid);
    const DWORD needed = static_cast<DWORD>(sizeof(TOKEN_USER)) + user.Size();
    if (!Fits(needed, length, information, returnLength)) return vmplat::FailWith(ERROR_INSUFFICIENT_BUFFER);
    auto* bytes = static_cast<BYTE*>(information);
    // The SID is copied right after the TOKEN_USER in the caller's buffer, and the record's
    // pointer refers to that copy; the buffer must therefore hold sizeof(TOKEN_USER) plus the
    // SID's size.
    BYTE* sid = bytes + sizeof(TOKEN_USER);
    std::memcpy(sid, user.Data(), user.Size());
    TOKEN_USER record{{sid, 0}};
    std::memcpy(bytes, &record, sizeof record);
    return TRUE;
}

BOOL WriteStatistics(const Token& token, void* information, DWORD length, DWORD* returnLength)
{
    if (!Fits(sizeof(TOKEN_STATISTICS), length, information, returnLength))
        return vmplat::FailWith(ERROR_INSUFFICIENT_BUFFER);
    TOKEN_STATISTICS record{};
    record.TokenId.LowPart = token.tokenId;
    record.AuthenticationId.LowPart = token.sessionId;
    // INT64_MAX as the expiration time: the token never expires.
    record.ExpirationTime.QuadPart = INT64_MAX;
    record.TokenType = TokenPrimary;
    record.ImpersonationLevel = SecurityAnonymous;
    // ModifiedId equals TokenId, because a snapshot never changes after it is taken.
    record.ModifiedId = record.TokenId;
    std::memcpy(information, &record, sizeof record);
    return TRUE;
}

}  // namespace

HANDLE GetCurrentProcess() { return kCurrentProcess; }

BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token)
{
    if (token == nullptr) return vmplat::FailWith(ERROR_INVALID_PARAMETER);
    if (process != kCurrentProcess) return vmplat::FailWith(ERROR_INVALID_HANDLE);
    TokenTable& tokens = Tokens();
    *token = tokens.Add(Token{desiredAccess, ::getuid(), LoginSessionId(), tokens.NextTokenId()});
    return TRUE;
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, void* information, DWORD length,
                         DWORD* returnLength)
{
    if (returnLength == nullptr) return vmplat::FailWith(ERROR_INVALID_PARAMETER);
    const std::optional<Token> found = Tokens().Find(token);
    if (!found) return vmplat::FailWith(ERROR_INVALID_HANDLE);
    if ((found->access & TOKEN_QUERY) == 0) return vmplat::FailWith(ERROR_ACCESS_DENIED);
    switch (infoClass) {
    case TokenUser: return WriteUser(*found, information, length, returnLength);
    case TokenStatistics: return WriteStatistics(*found, information, length, returnLength);
    // Any other information class is refused as an invalid parameter, after the handle and access
    // checks.
    default: return vmplat::FailWith(ERROR_INVALID_PARAMETER);
    }
}

// Only token handles are known here: a second close, the process pseudo-handle or any other value
// fails with ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE handle) { return Tokens().Remove(handle) ? TRUE : vmplat::FailWith(ERROR_INVALID_HANDLE); }

void SafeCloseHandle(HANDLE handle)
{
    // Null is skipped, so it never reaches CloseHandle's failure path.
    if (handle != nullptr) CloseHandle(handle);
}

namespace vmplat {

void SetSessionIdFileForTest(const std::string& path) { Tokens().SetSessionIdFile(path); }

}  // namespace vmplat
