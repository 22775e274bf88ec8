// The binary list of key transport entries, the decrypted "Keys" data of a
// key block: a 16-bit entry count (little-endian), then the entries in their
// binary form, back to back. Bytes after the last entry are ignored. The data
// holds key blobs, so it is wiped when freed.
#pragma once

#include "encryption/keytransport/PvVpKeyTransportEntry.h"
#include "platform/crypt/SecureBytes.h"

class CPvVpKeyTransportBlob {
public:
    // The count field's limit.
    static constexpr DWORD kMaxEntries = 0xFFFF;

    CPvVpKeyTransportBlob() = default;
    // An allocation failure leaves the copy without data.
    CPvVpKeyTransportBlob(const CPvVpKeyTransportBlob& other);
    CPvVpKeyTransportBlob& operator=(const CPvVpKeyTransportBlob&) = delete;

    const BYTE* GetData() const { return m_hasData ? m_data.data() : nullptr; }
    DWORD GetSize() const { return static_cast<DWORD>(m_data.size()); }

    // Replaces the data with a copy of the bytes.
    HRESULT SetData(const BYTE* data, DWORD size);

    // Reads the entries into `entries` (emptied first). E_FAIL without data;
    // the first entry that does not read ends the reading with its result,
    // the entries before it staying in the list.
    HRESULT GetEntries(CPvVpKeyTransportEntries& entries) const;
    // Replaces the data by the list's binary form. More than 65535 entries,
    // or an empty slot, give E_INVALIDARG and leave the data as it was; an
    // entry that cannot be written frees the data and gives its result.
    HRESULT SetEntries(const CPvVpKeyTransportEntries& entries);

private:
    vmplat::crypt::SecureBytes m_data;
    bool m_hasData = false;
};
