// An access entry of an encrypted file (a "FACE" in log texts): it names one
// key by kind and identifier and carries the file's own key wrapped by that
// key. Two byte layouts exist, told by the trailer's entry format
// (little-endian, no gaps):
//
//   format 1 (CVmFileAceV1): kind (1) | key-id length n (2) | n id bytes |
//                            wrapped length m (2) | m wrapped bytes
//   format 0 (CVmFileAceV0): kind (1) | wrapped length m (2) | m wrapped bytes
//
// n is at most 68 and m at most 2048.
#pragma once

#include "encryption/base/VmKeyId.h"
#include "platform/WinTypes.h"

#include <array>
#include <cstddef>

class CVmFileAce {
public:
    static constexpr DWORD kMaxWrappedSize = 2048;

    virtual ~CVmFileAce();
    CVmFileAce(const CVmFileAce&) = delete;
    CVmFileAce& operator=(const CVmFileAce&) = delete;

    // Reads one entry from at most `available` bytes. A declared length that
    // runs past them, a key id over 68 bytes or wrapped data over 2048 bytes
    // gives E_FAIL; an id of no known form the id's code (VM_E_INCOMPATIBLE).
    // On success `consumed` holds the entry's size; on failure it is not set.
    virtual HRESULT Parse(const BYTE* input, std::size_t available, std::size_t& consumed);
    // Writes the entry; the caller gives room for GetSerializedSize() bytes.
    virtual HRESULT Serialize(BYTE* output, std::size_t& written) const;
    // Whether this layout carries the key id.
    virtual bool HasKeyId() const = 0;

    std::size_t GetSerializedSize() const;

    BYTE GetKind() const { return m_kind; }
    void SetKind(BYTE kind) { m_kind = kind; }
    const CVmKeyId& GetKeyId() const { return m_keyId; }
    void SetKeyId(const CVmKeyId& keyId) { m_keyId = keyId; }

    DWORD GetWrappedSize() const { return m_wrappedSize; }
    const BYTE* GetWrappedData() const { return m_wrapped.data(); }
    // Room of kMaxWrappedSize bytes for the wrapping to fill in place.
    BYTE* GetWrappedBuffer() { return m_wrapped.data(); }
    // Sizes above kMaxWrappedSize are refused (E_INVALIDARG).
    HRESULT SetWrappedSize(DWORD size);

    // True when the entry is for a key of this kind and id: the same kind,
    // and either id empty or both equal.
    bool Matches(BYTE kind, const CVmKeyId& keyId) const;

protected:
    CVmFileAce() = default;

private:
    BYTE m_kind = 0;
    CVmKeyId m_keyId;
    WORD m_wrappedSize = 0;
    std::array<BYTE, kMaxWrappedSize> m_wrapped{};
};

// Format 0: no key id in the file; the id stays empty in memory after a
// parse.
class CVmFileAceV0 final : public CVmFileAce {
public:
    CVmFileAceV0() = default;
    bool HasKeyId() const override { return false; }
};

// Format 1: the key id is stored.
class CVmFileAceV1 final : public CVmFileAce {
public:
    CVmFileAceV1() = default;
    bool HasKeyId() const override { return true; }
};
