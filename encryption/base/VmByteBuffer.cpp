/*
 * Implements the byte buffer over a SecureBytes array whose length may exceed the logical
 * capacity. This lets a smaller Allocate keep the array it already has. Free swaps in an empty
 * array, so the old array is released as a temporary. Base64 conversion goes through Crypto++
 * filters writing into the array, and the XML form goes through the Go XML helpers.
 */
#include "encryption/base/VmByteBuffer.h"

#include "ZiVir/rtl/xml/GoBase64.h"
#include "ZiVir/rtl/xml/GoXmlTag.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "encryption/base/VmHResult.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Four characters for each started group of three bytes; for example, 5 bytes give (5 + 2) / 3 = 2
// groups, so 8 characters. Computed in 64 bits so a size near the DWORD maximum does not overflow.
std::uint64_t Base64Length(DWORD size) { return (std::uint64_t{size} + 2) / 3 * 4; }

}  // namespace

CVmByteBuffer::CVmByteBuffer(const BYTE* data, DWORD size)
{
    // A null source or a size of 0 leaves the size at 0.
    if (data != nullptr && Allocate(size) == S_OK && size != 0) {
        std::memcpy(m_storage.data(), data, size);
        m_size = size;
    }
}

CVmByteBuffer::CVmByteBuffer(const CVmByteBuffer& other) { *this = other; }

CVmByteBuffer& CVmByteBuffer::operator=(const CVmByteBuffer& other)
{
    // Without this guard, Free would empty the source before it was copied.
    if (this == &other) return *this;
    Free();
    // Copies the whole capacity, not just the bytes in use.
    if (Allocate(other.m_capacity) == S_OK && other.m_capacity != 0) {
        std::memcpy(m_storage.data(), other.m_storage.data(), other.m_capacity);
        m_size = other.m_size;
    }
    return *this;
}

void CVmByteBuffer::Free()
{
    // Swapping with a temporary destroys the old array at the end of the statement.
    vmplat::crypt::SecureBytes().swap(m_storage);
    m_capacity = 0;
    m_size = 0;
}

HRESULT CVmByteBuffer::Allocate(DWORD n)
{
    m_size = 0;
    // Reuse compares against the current capacity, not the array's length, so after shrinking to
    // n, any request above n reallocates.
    if (!m_storage.empty() && m_capacity >= n) {
        m_capacity = n;
        return S_OK;
    }
    Free();
    try {
        // Both exceptions map to out of memory; Free has already left the buffer empty.
        m_storage.resize(n);
    } catch (const std::bad_alloc&) {
        return kVmOutOfMemory;
    } catch (const std::length_error&) {
        return kVmOutOfMemory;
    }
    m_capacity = n;
    return S_OK;
}

HRESULT CVmByteBuffer::FromBase64Text(const char* text, DWORD& consumed)
{
    Free();
    const std::size_t length = text ? std::strlen(text) : 0;
    if (length == 0) return E_FAIL;
    // The length, plus 1 for `consumed`, must fit a DWORD.
    if (length >= UINT32_MAX) return kVmOutOfMemory;
    // Every 4 characters give at most 3 bytes; skipped characters give none.
    const DWORD room = static_cast<DWORD>(length / 4 * 3 + 3);
    if (const HRESULT hr = Allocate(room); FAILED(hr)) return hr;
    try {
        // The decoder takes ownership of the sink, which stays valid while the decoder lives.
        CryptoPP::ArraySink* sink = new CryptoPP::ArraySink(m_storage.data(), room);
        CryptoPP::Base64Decoder decoder(sink);
        decoder.Put(reinterpret_cast<const CryptoPP::byte*>(text), length);
        decoder.MessageEnd();
        // Capacity shrinks to the actual decoded count; for example, 8 characters give room for 9
        // bytes but at most 6 decoded.
        m_capacity = static_cast<DWORD>(sink->TotalPutLength());
    } catch (const std::bad_alloc&) {
        Free();
        return kVmOutOfMemory;
    }
    m_size = m_capacity;
    consumed = static_cast<DWORD>(length + 1);
    return S_OK;
}

HRESULT CVmByteBuffer::ToBase64Text(char* buffer, DWORD& room) const
{
    // Includes the terminating NUL; for example, 5 bytes need 8 + 1 = 9.
    const std::uint64_t needed = Base64Length(m_size) + 1;
    if (needed > UINT32_MAX) return E_INVALIDARG;
    if (room < needed) {
        room = static_cast<DWORD>(needed);
        return HRESULT_FROM_WIN32(ERROR_MORE_DATA);
    }
    room = static_cast<DWORD>(needed);
    // A null buffer turns the call into a size query.
    if (buffer == nullptr) return S_OK;
    try {
        // false turns off line breaks; the sink is limited to the text itself, and the NUL is
        // stored separately after encoding.
        CryptoPP::Base64Encoder encoder(new CryptoPP::ArraySink(reinterpret_cast<CryptoPP::byte*>(buffer), needed - 1),
                                        false);
        encoder.Put(m_storage.data(), m_size);
        encoder.MessageEnd();
    } catch (const std::bad_alloc&) {
        return kVmOutOfMemory;
    }
    buffer[needed - 1] = '\0';
    return S_OK;
}

HRESULT CVmByteBuffer::ReadXml(CGoXmlTag* element)
{
    Free();
    ULONG size = 0;
    // A missing Size is a failure, while a Size of 0 is a valid empty buffer.
    if (!GoXmlReadULong(element, "Size", &size, 0)) return VM_E_XML_VALUE;
    if (size == 0) return S_OK;
    // The text must hold exactly Size bytes; checked before any room is
    // made, so a stored Size cannot ask for more memory than its text gives.
    const CGoXmlTag* blob = element->FindChild("Blob");
    const std::optional<int> available = blob ? GoBase64DecodedSize(blob->Text()) : std::nullopt;
    if (!available || static_cast<std::uint64_t>(*available) != size) return VM_E_XML_VALUE;
    if (const HRESULT hr = Allocate(size); FAILED(hr)) return hr;
    // On failure the buffer is freed, so no half-filled content remains.
    if (!GoXmlReadBytes(element, "Blob", m_storage.data(), size, false)) {
        Free();
        return VM_E_XML_VALUE;
    }
    m_size = size;
    return S_OK;
}

HRESULT CVmByteBuffer::WriteXml(CGoXmlTag* element) const
{
    if (!GoXmlWriteULong(element, "Size", m_size)) return VM_E_XML_VALUE;
    // Blob is omitted for an empty buffer, which ReadXml accepts because it stops at Size 0.
    if (m_size != 0 && !GoXmlWriteBytes(element, "Blob", m_storage.data(), m_size, false)) return VM_E_XML_VALUE;
    return S_OK;
}
