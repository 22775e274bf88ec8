/*
 * Stores and loads an XML document as one RC4-encrypted file. Reading and writing both start by
 * building a StorageKey: a verify-only context of the default RSA provider, an MD5 hash of the
 * profile's pass phrase, and an RC4 key derived from that hash. Writing turns the document into
 * text in memory, encrypts it with one final CryptEncrypt call and hands the bytes to a
 * replacement file. Reading opens the file as a regular file, reads all of it, decrypts it in
 * place and parses the text into the document. Errors come back as HRESULTs, with Win32 errors
 * wrapped by HRESULT_FROM_WIN32.
 */
#include "common/PvXmlDocSerializer.h"

#include "ZiVir/rtl/log/GoErrorText.h"
#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/settings/GoProfile.h"
#include "ZiVir/rtl/xml/GoXmlParser.h"
#include "platform/FileDescriptor.h"
#include "platform/OpenRegularFile.h"
#include "platform/ReplacementFile.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"
#include "platform/crypt/WinCrypt.h"

#include <fcntl.h>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

// Room CryptEncrypt may ask for beyond the text; RC4 needs none.
constexpr DWORD kCipherSlack = 128;
// A new storage file is the writer's alone; a replaced one keeps its mode.
constexpr mode_t kNewFileMode = 0600;

// Must be called straight after the call that failed, before anything else can change the thread's
// last error.
HRESULT LastErrorResult() { return HRESULT_FROM_WIN32(GetLastError()); }

// The provider, the hash of the pass phrase and the key derived from it,
// released in the order key, hash, provider.
class StorageKey {
public:
    StorageKey() = default;
    // Each handle is released only if SetUp got that far, so a key that failed half way through is
    // still torn down; the key and the hash go before the provider they came from.
    ~StorageKey()
    {
        if (m_key != nullptr) CryptDestroyKey(m_key);
        if (m_hash != nullptr) CryptDestroyHash(m_hash);
        if (m_provider != nullptr) CryptReleaseContext(m_provider, 0);
    }
    StorageKey(const StorageKey&) = delete;
    StorageKey& operator=(const StorageKey&) = delete;

    HRESULT SetUp()
    {
        // CRYPT_VERIFYCONTEXT needs no stored key container, and CRYPT_SILENT keeps the provider
        // from showing any user interface.
        if (!CryptAcquireContextW(&m_provider, nullptr, MS_DEF_PROV_W, PROV_RSA_FULL,
                                  CRYPT_VERIFYCONTEXT | CRYPT_SILENT) ||
            !CryptCreateHash(m_provider, CALG_MD5, nullptr, 0, &m_hash))
            return LastErrorResult();
        const std::string phrase = PassPhrase();
        if (!CryptHashData(m_hash, reinterpret_cast<const BYTE*>(phrase.data()), static_cast<DWORD>(phrase.size()),
                           0) ||
            !CryptDeriveKey(m_provider, CALG_RC4, m_hash, CRYPT_EXPORTABLE, &m_key))
            return LastErrorResult();
        return S_OK;
    }

    HCRYPTKEY Get() const { return m_key; }

private:
    static std::string PassPhrase()
    {
        std::string phrase;
        GoProfileReadString("", kPvXmlDocStoragePassPhraseValue, phrase, kPvXmlDocStorageDefaultPassPhrase);
        // A profile value that is present but empty counts as missing and also falls back to the
        // default.
        return phrase.empty() ? std::string(kPvXmlDocStorageDefaultPassPhrase) : phrase;
    }

    HCRYPTPROV m_provider = nullptr;
    HCRYPTHASH m_hash = nullptr;
    HCRYPTKEY m_key = nullptr;
};

// The encrypted document, or the writer's result.
HRESULT EncryptDocument(const CGoXmlDocument& document, HCRYPTKEY key, std::vector<BYTE>& out)
{
    BYTE* raw = nullptr;
    DWORD length = 0;
    const HRESULT hr = GoWriteXmlDocumentToMem(document, &raw, &length, false);
    // From here on the writer's buffer is owned by this function, so it is freed on every return
    // below, whether the write succeeded or not.
    const std::unique_ptr<BYTE[]> text(raw);
    if (hr != S_OK) {
        GoLogErrorText("Error during pvrepository serializing: Write to stream");
        return hr;
    }
    // The cipher works in place, so the text is copied into a buffer with the slack after it. With
    // RC4 the size comes back unchanged: 1000 bytes of text get a 1128-byte buffer, which is cut
    // back to 1000.
    std::vector<BYTE> data(static_cast<std::size_t>(length) + kCipherSlack);
    if (length != 0) std::memcpy(data.data(), text.get(), length);
    DWORD size = length;
    // Final is TRUE because the whole document is one stream; ReadStorage undoes it with a single
    // CryptDecrypt call.
    if (!CryptEncrypt(key, nullptr, TRUE, 0, data.data(), &size, static_cast<DWORD>(data.size())))
        return LastErrorResult();
    data.resize(size);
    out = std::move(data);
    return S_OK;
}

HRESULT ReplaceFile(const std::string& path, const std::vector<BYTE>& data)
{
    vmplat::ReplacementFile file(path);
    // Create returns 0 on success, else a Win32 error, which is logged together with the path.
    if (const DWORD error = file.Create(kNewFileMode)) {
        GoLogErrorText("Failed to create file '", path, "', error = ", error);
        return HRESULT_FROM_WIN32(error);
    }
    DWORD error = file.Write(data.data(), data.size());
    // Commit runs only after a write that succeeded, and a failure from either step is reported
    // the same way.
    if (error == ERROR_SUCCESS) error = file.Commit();
    if (error != ERROR_SUCCESS) {
        GoLogErrorText("Failed to write into file '", path, "', error = ", error);
        return HRESULT_FROM_WIN32(error);
    }
    return S_OK;
}

// Opens the storage file for reading: a regular file only, never through a
// link at its name, and without waiting on a FIFO.
DWORD OpenStorageFile(const std::string& path, vmplat::UniqueFd& fd)
{
    return vmplat::OpenRegularFile(path, O_RDONLY, 0, fd);
}

}  // namespace

CPvXmlDocSerializer::CPvXmlDocSerializer(CGoXmlDocument* document, const wchar_t* path)
    : m_document(document), m_path(path != nullptr ? path : L"")
{}

bool CPvXmlDocSerializer::ExistsStorage()
{
    vmplat::UniqueFd fd;
    const DWORD error = OpenStorageFile(vmplat::WideToUtf8(m_path), fd);
    if (error == ERROR_SUCCESS) return true;
    // The error from the open is put in the thread's last error for the caller. A missing file is
    // an expected answer and is not logged.
    SetLastError(error);
    if (error != ERROR_FILE_NOT_FOUND) LogLastWin32Error("CPvXmlDocSerializer::ExistsStorage:CreateFile");
    return false;
}

HRESULT CPvXmlDocSerializer::WriteStorage()
{
    if (m_document == nullptr) return E_POINTER;
    // Exceptions from building the key, encrypting or converting the path become E_FAIL, with a
    // log line.
    try {
        StorageKey key;
        if (const HRESULT hr = key.SetUp(); FAILED(hr)) return hr;
        std::vector<BYTE> data;
        // Building the key is checked with FAILED, but the encryption step has to return exactly
        // S_OK for the write to go on.
        if (const HRESULT hr = EncryptDocument(*m_document, key.Get(), data); hr != S_OK) return hr;
        return ReplaceFile(vmplat::WideToUtf8(m_path), data);
    } catch (const std::exception& e) {
        GoLogErrorText("Error during pvrepository serializing(write): ", e.what());
        return E_FAIL;
    }
}

HRESULT CPvXmlDocSerializer::ReadStorage()
{
    if (m_document == nullptr) return E_POINTER;
    StorageKey key;
    // The key is made before the file is opened, so a provider failure is reported even when the
    // file is missing.
    if (const HRESULT hr = key.SetUp(); FAILED(hr)) return hr;

    vmplat::UniqueFd fd;
    if (const DWORD error = OpenStorageFile(vmplat::WideToUtf8(m_path), fd); error != ERROR_SUCCESS) {
        SetLastError(error);
        if (error != ERROR_FILE_NOT_FOUND) LogLastWin32Error("CPvXmlDocSerializer::ReadStorage:CreateFile");
        return HRESULT_FROM_WIN32(error);
    }
    std::vector<BYTE> data;
    // A read failure comes back as an errno value, which is turned into an HRESULT.
    if (const int err = vmplat::ReadAllFromFd(fd.Get(), data)) return vmplat::HResultFromErrno(err);
    if (data.empty()) return S_OK;
    // The parser takes an int length, so data longer than INT_MAX is refused before decrypting
    // rather than cut short.
    if (data.size() > INT_MAX) return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);

    auto size = static_cast<DWORD>(data.size());
    // Decrypts in place. RC4 leaves size as it was, so the whole buffer is the text.
    if (!CryptDecrypt(key.Get(), nullptr, TRUE, 0, data.data(), &size)) return LastErrorResult();
    return GoReadXmlDocumentFromMem(*m_document, data.data(), static_cast<int>(size));
}
