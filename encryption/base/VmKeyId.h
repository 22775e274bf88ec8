// The identifier of an RSA key: a length and up to 68 bytes in one of four
// forms, told apart by the length:
//
//   0   empty   (implies a 1024-bit master key)
//   4   number  a 32-bit number, little-endian: the ID of a key transport entry
//   20  SHA-1   a 20-byte SHA-1 value (implies a 1024-bit common key)
//   27  tagged  07 00 | kind (1 byte) | key bits (32-bit LE) | 20-byte SHA-1
//
// File access entries store it in every encrypted file's trailer and password
// titles store it in XML, so its stored forms are part of the file formats.
// Identifiers compare byte by byte.
#pragma once

#include "encryption/base/VmKeyKind.h"
#include "platform/WinTypes.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>

class CGoXmlTag;

class CVmKeyId {
public:
    static constexpr WORD kMaxSize = 68;
    static constexpr WORD kNumberSize = 4;
    static constexpr WORD kSha1Size = 20;
    static constexpr WORD kTaggedSize = 27;
    static constexpr WORD kTag = 7;
    // Stored identifiers naming more key bits are refused.
    static constexpr DWORD kMaxKeyBits = 16384;

    // Empty; all data bytes zero.
    CVmKeyId() = default;
    // The number form.
    explicit CVmKeyId(DWORD number);
    // From a key's kind, length and SHA-1 value (20 bytes): kind 1 with 1024
    // bits gives the SHA-1 form, kinds 1, 3 and 4 otherwise the tagged form;
    // any other kind an empty identifier.
    CVmKeyId(BYTE kind, DWORD keyBits, const BYTE* sha1);
    // From a stored image (16-bit length, then the bytes) of `size` bytes,
    // taken through SetBytes; empty when the image is short or refused.
    CVmKeyId(const BYTE* image, std::size_t size);
    // Takes a stored image as the constructor above does: empty when the
    // image is short or refused.
    CVmKeyId& operator=(std::span<const BYTE> image);

    WORD GetSize() const { return m_size; }
    const BYTE* GetData() const { return m_data.data(); }

    // What the form implies (see above); kind 0 and length 0 for no known form.
    VmKeyKind GetImpliedKind() const;
    DWORD GetImpliedKeyLength() const;
    // The SHA-1 value of the SHA-1 and tagged forms, zeroes for the other
    // forms. Only a 20-byte hash buffer is written; another size is left
    // untouched.
    void GetHash(BYTE* hash, DWORD hashSize) const;
    // The 32-bit number at the start of the data (the number form's value).
    DWORD GetNumber() const;
    // "vaultionpro_" and the data bytes as upper-case hexadecimal; empty for
    // identifiers of 58 bytes and more. Never logged: it holds
    // SHA-1(SHA-1(password)) of a password's key, enough to test guesses at
    // the password offline.
    std::string GetContainerName() const;
    // The container name as log lines show it: "vaultionpro_" and the first
    // 8 hexadecimal digits only.
    std::string GetLogName() const;

    bool operator==(const CVmKeyId& other) const;
    bool operator!=(const CVmKeyId& other) const { return !(*this == other); }
    // Shorter identifiers first, then memcmp order of the bytes.
    bool operator<(const CVmKeyId& other) const;

    // Takes an identifier read from a file: at most 68 bytes, of a known form
    // naming at most 16384 key bits. Otherwise the identifier becomes empty
    // and the result is VM_E_INCOMPATIBLE.
    HRESULT SetBytes(const BYTE* bytes, DWORD length);
    // Writes the stored image (16-bit length, then the bytes) when `room`
    // holds all of it, and returns the position after it; with too little
    // room nothing is written and `position` is returned.
    BYTE* WriteBytes(BYTE* position, DWORD room) const;

    // The members "Size" and "Data" (Base64). A missing or unreadable member
    // gives VM_E_XML_VALUE and a Size outside 0..68 VM_E_INCOMPATIBLE; the
    // identifier changes only when both were read.
    HRESULT ReadXml(CGoXmlTag* element);
    HRESULT WriteXml(CGoXmlTag* element) const;

private:
    // "vaultionpro_" and the first `bytes` data bytes in hexadecimal.
    std::string ContainerName(std::size_t bytes) const;

    WORD m_size = 0;
    std::array<BYTE, kMaxSize> m_data{};
};
