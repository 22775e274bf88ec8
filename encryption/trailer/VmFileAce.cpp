/*
 * Reads and writes one access entry in its byte layout, with the key-id field present or absent as
 * the subclass's HasKeyId decides. Parse checks each declared length against the bytes left before
 * copying. Serialize writes the same layout back, and GetSerializedSize gives its length. The
 * wrapped key lives in a fixed 2048-byte array that the destructor wipes in full.
 */
#include "encryption/trailer/VmFileAce.h"

#include "platform/LittleEndian.h"
#include "platform/crypt/SecureBytes.h"

#include <cstring>

CVmFileAce::~CVmFileAce() { vmplat::crypt::WipeBytes(m_wrapped.data(), m_wrapped.size()); }

HRESULT CVmFileAce::Parse(const BYTE* input, std::size_t available, std::size_t& consumed)
{
    if (input == nullptr || available < 1) return E_FAIL;
    m_kind = input[0];
    std::size_t position = 1;

    if (HasKeyId()) {
        // This subtraction cannot wrap, because every earlier check keeps position at or below
        // available.
        if (available - position < 2) return E_FAIL;
        const WORD idSize = vmplat::ReadLe<WORD>(input + position);
        position += 2;
        // For example, with 10 bytes available and 3 already read, an id length of 8 leaves only 7
        // bytes and is refused.
        if (idSize > CVmKeyId::kMaxSize || available - position < idSize) return E_FAIL;
        const HRESULT hr = m_keyId.SetBytes(input + position, idSize);
        if (FAILED(hr)) return hr;
        position += idSize;
    }

    if (available - position < 2) return E_FAIL;
    const WORD wrappedSize = vmplat::ReadLe<WORD>(input + position);
    position += 2;
    if (wrappedSize > kMaxWrappedSize || available - position < wrappedSize) return E_FAIL;
    // A parse that fails at this point may already have changed the kind and the key id, while the
    // wrapped size and consumed stay unset.
    std::memcpy(m_wrapped.data(), input + position, wrappedSize);
    m_wrappedSize = wrappedSize;
    position += wrappedSize;

    consumed = position;
    return S_OK;
}

std::size_t CVmFileAce::GetSerializedSize() const
{
    // This mirrors Serialize. For example, format 1 with an 8-byte id and 128 wrapped bytes gives
    // 1 + 2 + 8 + 2 + 128 = 141.
    return 1 + (HasKeyId() ? 2u + m_keyId.GetSize() : 0u) + 2 + m_wrappedSize;
}

HRESULT CVmFileAce::Serialize(BYTE* output, std::size_t& written) const
{
    BYTE* p = output;
    *p++ = m_kind;
    if (HasKeyId()) {
        vmplat::WriteLe<WORD>(p, m_keyId.GetSize());
        p += 2;
        std::memcpy(p, m_keyId.GetData(), m_keyId.GetSize());
        p += m_keyId.GetSize();
    }
    vmplat::WriteLe<WORD>(p, m_wrappedSize);
    p += 2;
    std::memcpy(p, m_wrapped.data(), m_wrappedSize);
    p += m_wrappedSize;
    written = static_cast<std::size_t>(p - output);
    return S_OK;
}

HRESULT CVmFileAce::SetWrappedSize(DWORD size)
{
    if (size > kMaxWrappedSize) return E_INVALIDARG;
    m_wrappedSize = static_cast<WORD>(size);
    return S_OK;
}

bool CVmFileAce::Matches(BYTE kind, const CVmKeyId& keyId) const
{
    // An empty id on either side matches any id, so a format-0 entry, whose id is empty after a
    // parse, matches every id of its kind.
    return m_kind == kind && (keyId.GetSize() == 0 || m_keyId.GetSize() == 0 || m_keyId == keyId);
}
