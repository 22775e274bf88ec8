/*
 * Builds, parses, compares and serializes key identifiers held as a length and a fixed 68-byte
 * array. Bytes taken from a stored image go through SetBytes, which fills a candidate and commits
 * it only when its length implies a known form and an allowed key length. The XML reader instead
 * accepts any size from 0 to 68. Container names and log names both render the leading data bytes
 * in hexadecimal after a fixed prefix.
 */
#include "encryption/base/VmKeyId.h"

#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "encryption/base/VmHResult.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace {

// Layout of the tagged form: tag at bytes 0–1, kind at byte 2, key bits at bytes 3–6, SHA-1 at
// bytes 7–26, which totals 27 bytes.
constexpr std::size_t kTagOffset = 0;
constexpr std::size_t kKindOffset = 2;
constexpr std::size_t kBitsOffset = 3;
constexpr std::size_t kHashOffset = 7;
// Both the empty form and the SHA-1 form imply this length.
constexpr DWORD kSha1FormKeyBits = 1024;

// The text form's room: 114 hexadecimal digits.
constexpr std::size_t kMaxContainerNameBytes = 57;
constexpr char kContainerNamePrefix[] = "vaultionpro_";
// Eight hexadecimal digits in the log.
constexpr std::size_t kLogNameBytes = 4;

}  // namespace

// The number goes little-endian into the first four data bytes.
CVmKeyId::CVmKeyId(DWORD number) : m_size(kNumberSize) { vmplat::WriteLe<DWORD>(m_data.data(), number); }

CVmKeyId::CVmKeyId(BYTE kind, DWORD keyBits, const BYTE* sha1)
{
    // `sha1` must point to 20 bytes. Any kind not handled below leaves the identifier empty.
    if (kind == VM_KEY_KIND_COMMON && keyBits == kSha1FormKeyBits) {
        std::memcpy(m_data.data(), sha1, kSha1Size);
        m_size = kSha1Size;
    } else if (kind == VM_KEY_KIND_COMMON || kind == VM_KEY_KIND_INDIVIDUAL || kind == VM_KEY_KIND_MOBILE) {
        vmplat::WriteLe<WORD>(m_data.data() + kTagOffset, kTag);
        m_data[kKindOffset] = kind;
        vmplat::WriteLe<DWORD>(m_data.data() + kBitsOffset, keyBits);
        std::memcpy(m_data.data() + kHashOffset, sha1, kSha1Size);
        m_size = kTaggedSize;
    }
}

CVmKeyId::CVmKeyId(const BYTE* image, std::size_t size)
{
    if (image != nullptr) *this = std::span<const BYTE>(image, size);
}

CVmKeyId& CVmKeyId::operator=(std::span<const BYTE> image)
{
    // The first two bytes give the little-endian length. For example, a 29-byte image with length
    // 27 passes bytes 2 to 28 to SetBytes, while a length larger than the rest of the image
    // empties the identifier.
    const DWORD length = image.size() < 2 ? 0 : vmplat::ReadLe<WORD>(image.data());
    if (image.size() < 2 || length > image.size() - 2) {
        *this = CVmKeyId();
    } else {
        SetBytes(image.data() + 2, length);
    }
    return *this;
}

VmKeyKind CVmKeyId::GetImpliedKind() const
{
    switch (m_size) {
    case 0:
    // The empty form counts as a master key, like the number form.
    case kNumberSize: return VM_KEY_KIND_MASTER;
    case kSha1Size: return VM_KEY_KIND_COMMON;
    // The kind is taken from byte 2 exactly as it is stored.
    case kTaggedSize: return static_cast<VmKeyKind>(m_data[kKindOffset]);
    // For example, a 5-byte identifier gives NONE, which SetBytes refuses.
    default: return VM_KEY_KIND_NONE;
    }
}

DWORD CVmKeyId::GetImpliedKeyLength() const
{
    switch (m_size) {
    case 0:
    // The number form falls to the default case and implies 0 bits.
    case kSha1Size: return kSha1FormKeyBits;
    case kTaggedSize: return vmplat::ReadLe<DWORD>(m_data.data() + kBitsOffset);
    default: return 0;
    }
}

void CVmKeyId::GetHash(BYTE* hash, DWORD hashSize) const
{
    // Any buffer size other than 20 returns without writing.
    if (hash == nullptr || hashSize != kSha1Size) return;
    if (m_size == kSha1Size) {
        std::memcpy(hash, m_data.data(), kSha1Size);
    } else if (m_size == kTaggedSize) {
        std::memcpy(hash, m_data.data() + kHashOffset, kSha1Size);
    } else {
        std::memset(hash, 0, kSha1Size);
    }
}

// Reads the first four bytes whatever the form is.
DWORD CVmKeyId::GetNumber() const { return vmplat::ReadLe<DWORD>(m_data.data()); }

std::string CVmKeyId::ContainerName(std::size_t bytes) const
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string name = kContainerNamePrefix;
    for (std::size_t i = 0; i < bytes; ++i) {
        // Each byte gives its high nibble first, in upper case.
        name += kDigits[m_data[i] >> 4];
        name += kDigits[m_data[i] & 15];
    }
    return name;
}

std::string CVmKeyId::GetContainerName() const
{
    // A 57-byte cap gives 114 digits; for example, a 68-byte identifier gives an empty string.
    if (m_size > kMaxContainerNameBytes) return std::string();
    return ContainerName(m_size);
}

// At most 4 bytes, so 8 digits; an empty identifier gives the prefix alone.
std::string CVmKeyId::GetLogName() const { return ContainerName(std::min<std::size_t>(m_size, kLogNameBytes)); }

bool CVmKeyId::operator==(const CVmKeyId& other) const
{
    // Only the first m_size bytes count; bytes beyond them are ignored.
    return m_size == other.m_size && std::memcmp(m_data.data(), other.m_data.data(), m_size) == 0;
}

bool CVmKeyId::operator<(const CVmKeyId& other) const
{
    // The length decides first, so shorter identifiers sort before longer ones.
    if (m_size != other.m_size) return m_size < other.m_size;
    return std::memcmp(m_data.data(), other.m_data.data(), m_size) < 0;
}

HRESULT CVmKeyId::SetBytes(const BYTE* bytes, DWORD length)
{
    CVmKeyId candidate;
    // Null bytes are accepted only with a length of 0.
    if (length <= kMaxSize && (length == 0 || bytes != nullptr)) {
        candidate.m_size = static_cast<WORD>(length);
        if (length != 0) std::memcpy(candidate.m_data.data(), bytes, length);
        // The kind check refuses unknown lengths, and the bits check matters for the tagged form;
        // for example, a tagged identifier naming 32768 bits is refused.
        if (candidate.GetImpliedKind() != VM_KEY_KIND_NONE && candidate.GetImpliedKeyLength() <= kMaxKeyBits) {
            *this = candidate;
            return S_OK;
        }
    }
    *this = CVmKeyId();
    return VM_E_INCOMPATIBLE;
}

BYTE* CVmKeyId::WriteBytes(BYTE* position, DWORD room) const
{
    // A length written without its bytes would make the image unreadable.
    if (position == nullptr || room < 2 || room - 2 < m_size) return position;
    // A 27-byte identifier needs a room of 29: a 2-byte length followed by its bytes.
    vmplat::WriteLe<WORD>(position, m_size);
    position += 2;
    if (m_size != 0) position = std::copy_n(m_data.data(), m_size, position);
    return position;
}

HRESULT CVmKeyId::ReadXml(CGoXmlTag* element)
{
    int size = 0;
    if (!GoXmlReadInt(element, "Size", &size, 0)) return VM_E_XML_VALUE;
    // The bound is checked before any read into the fixed array.
    if (size < 0 || size > kMaxSize) return VM_E_INCOMPATIBLE;
    // Read into a local so the identifier changes only after both Size and Data succeed.
    std::array<BYTE, kMaxSize> data{};
    if (!GoXmlReadBytes(element, "Data", data.data(), static_cast<DWORD>(size), false)) return VM_E_XML_VALUE;
    m_size = static_cast<WORD>(size);
    m_data = data;
    return S_OK;
}

HRESULT CVmKeyId::WriteXml(CGoXmlTag* element) const
{
    if (!GoXmlWriteInt(element, "Size", m_size)) return VM_E_XML_VALUE;
    // Data is written even when the size is 0.
    if (!GoXmlWriteBytes(element, "Data", m_data.data(), m_size, false)) return VM_E_XML_VALUE;
    return S_OK;
}
