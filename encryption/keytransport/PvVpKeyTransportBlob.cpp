/*
 * Packs key transport entries into one byte buffer and unpacks them: a two-byte little-endian
 * count, then each entry's binary form back to back. For example, two entries of 40 and 52 bytes
 * give a 94-byte blob. m_hasData tells a blob set to zero bytes apart from one never set. Both
 * SetData and SetEntries build the new bytes aside and swap them in only when complete.
 */
#include "encryption/keytransport/PvVpKeyTransportBlob.h"

#include "encryption/base/VmHResult.h"
#include "platform/LittleEndian.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr DWORD kCountSize = 2;

}  // namespace

CPvVpKeyTransportBlob::CPvVpKeyTransportBlob(const CPvVpKeyTransportBlob& other)
{
    // Copies bytes only from a blob that has data; any other source leaves the new blob unset.
    if (other.m_hasData) SetData(other.m_data.data(), other.GetSize());
}

HRESULT CPvVpKeyTransportBlob::SetData(const BYTE* data, DWORD size)
{
    try {
        // A null pointer gives an empty but set blob. The copy is made before the swap, so running
        // out of memory keeps the old bytes.
        vmplat::crypt::SecureBytes copy(data, data + (data ? size : 0));
        m_data.swap(copy);
    } catch (const std::bad_alloc&) {
        return kVmOutOfMemory;
    }
    m_hasData = true;
    return S_OK;
}

HRESULT CPvVpKeyTransportBlob::GetEntries(CPvVpKeyTransportEntries& entries) const
{
    // A blob too short to hold the count fails before the list is emptied.
    if (!m_hasData || m_data.size() < kCountSize) return E_FAIL;
    entries.Clear(false);
    const DWORD count = vmplat::ReadLe<WORD>(m_data.data());
    const BYTE* position = m_data.data() + kCountSize;
    DWORD remaining = GetSize() - kCountSize;
    HRESULT result = S_OK;
    for (DWORD i = 0; i < count; ++i) {
        try {
            auto entry = std::make_unique<CPvVpKeyTransportEntry>();
            // consumed goes in as the bytes left and comes back as the bytes the entry used, which
            // moves the position on.
            DWORD consumed = remaining;
            result = entry->ReadBinary(position, consumed);
            // A bad entry stops the reading; its error is returned with the entries read before it
            // still in the list.
            if (FAILED(result)) break;
            position += consumed;
            remaining -= consumed;
            entries.Add(entry.get());
            entry.release();
        } catch (const std::bad_alloc&) {
            return kVmOutOfMemory;
        }
    }
    return result;
}

HRESULT CPvVpKeyTransportBlob::SetEntries(const CPvVpKeyTransportEntries& entries)
{
    // The count must fit in the two-byte field, so more than kMaxEntries entries are rejected
    // before anything is measured.
    if (entries.size() > kMaxEntries) return E_INVALIDARG;
    std::uint64_t total = kCountSize;
    for (const CPvVpKeyTransportEntry* entry : entries) {
        if (entry == nullptr) return E_INVALIDARG;
        DWORD room = 0;
        // The sizing pass asks each entry with no buffer and a room of 0, expecting
        // ERROR_MORE_DATA with the needed size in room; any other answer clears the blob.
        const HRESULT hr = entry->WriteBinary(nullptr, room);
        if (hr != HRESULT_FROM_WIN32(ERROR_MORE_DATA)) {
            m_data.clear();
            m_hasData = false;
            return FAILED(hr) ? hr : E_FAIL;
        }
        total += room;
    }
    // The sizes are summed in 64 bits so that many large entries cannot wrap, and a total over 32
    // bits is refused.
    if (total > UINT32_MAX) return kVmOutOfMemory;
    vmplat::crypt::SecureBytes data;
    try {
        data.resize(static_cast<std::size_t>(total));
    } catch (const std::bad_alloc&) {
        return kVmOutOfMemory;
    }
    vmplat::WriteLe<WORD>(data.data(), static_cast<WORD>(entries.size()));
    BYTE* position = data.data() + kCountSize;
    DWORD remaining = static_cast<DWORD>(total) - kCountSize;
    for (const CPvVpKeyTransportEntry* entry : entries) {
        // room goes in as the space left and comes back as the bytes written, so each entry starts
        // where the last one ended.
        DWORD room = remaining;
        if (const HRESULT hr = entry->WriteBinary(position, room); FAILED(hr)) {
            m_data.clear();
            m_hasData = false;
            return hr;
        }
        position += room;
        remaining -= room;
    }
    m_data.swap(data);
    m_hasData = true;
    return S_OK;
}
