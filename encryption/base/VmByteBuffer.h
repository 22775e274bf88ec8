// The growable byte buffer of the key records: an array, its capacity and
// the number of bytes in use, with a Base64 text form and an XML form
// ("Size", "Blob"). It carries key blobs, so its storage is wiped when freed.
#pragma once

#include "platform/WinTypes.h"
#include "platform/crypt/SecureBytes.h"

class CGoXmlTag;

class CVmByteBuffer {
public:
    CVmByteBuffer() = default;
    // A copy of the bytes; no bytes, or an allocation failure, leave it empty.
    CVmByteBuffer(const BYTE* data, DWORD size);
    // Takes the other's capacity, its bytes up to that capacity and its size.
    CVmByteBuffer(const CVmByteBuffer& other);
    CVmByteBuffer& operator=(const CVmByteBuffer& other);

    // Room for n bytes, none in use. An array of at least n bytes is kept
    // (its capacity becomes n); otherwise a new one is made. Out of memory:
    // HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY), the buffer then empty.
    HRESULT Allocate(DWORD n);

    BYTE* GetData() { return m_capacity ? m_storage.data() : nullptr; }
    const BYTE* GetData() const { return m_capacity ? m_storage.data() : nullptr; }
    DWORD GetCapacity() const { return m_capacity; }
    DWORD GetSize() const { return m_size; }
    // At most the capacity.
    void SetSize(DWORD n) { m_size = n <= m_capacity ? n : m_capacity; }

    // Replaces the content by the bytes of a NUL-terminated Base64 text.
    // Characters outside the alphabet ("=" and line breaks too) are skipped
    // and a last group of fewer than 8 bits is dropped; capacity and size
    // become the decoded length and `consumed` the text length plus 1. An
    // empty text gives E_FAIL.
    HRESULT FromBase64Text(const char* text, DWORD& consumed);
    // Writes the used bytes as Base64 text (no line breaks) and a zero byte;
    // `room` becomes the text length plus 1. With too little room only
    // `room` is set, to what is needed, and the result is
    // HRESULT_FROM_WIN32(ERROR_MORE_DATA); without a buffer the call only
    // sets `room`.
    HRESULT ToBase64Text(char* buffer, DWORD& room) const;

    // "Size" (missing: VM_E_XML_VALUE; 0: an empty buffer), then "Blob", which
    // must hold exactly Size bytes (else VM_E_XML_VALUE).
    HRESULT ReadXml(CGoXmlTag* element);
    // "Size", and "Blob" when it is not 0.
    HRESULT WriteXml(CGoXmlTag* element) const;

private:
    void Free();

    vmplat::crypt::SecureBytes m_storage;  // the array; its size is what was allocated
    DWORD m_capacity = 0;
    DWORD m_size = 0;
};
