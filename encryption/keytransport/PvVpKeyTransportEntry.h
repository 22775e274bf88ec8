// A key transport entry: how a company key travels. It holds the key's
// numeric ids, its kind, a status word, its length, a date and the key itself
// as a CryptoAPI key blob, in an XML form (one child element per field) and a
// binary form (the "Keys" data of a key block):
//
//   offset 0   ID      32-bit LE
//   offset 4   Type    32-bit LE
//   offset 8   Status  32-bit LE
//   offset 12  the key blob as Base64 text, then a zero byte
//
// The binary form leaves out cmptID, SE_ID, Length and Date; reading it gives
// them their defaults.
#pragma once

#include "ZiVir/rtl/object/GoPtrVector.h"
#include "encryption/base/VmByteBuffer.h"

#include <string>

class CGoXmlTag;

class CPvVpKeyTransportEntry {
public:
    // Status bit of an entry that is not usable.
    static constexpr DWORD kStatusNotUsable = 0x08000000;
    static constexpr DWORD kDefaultLength = 1024;
    // ID, Type and Status ahead of the text in the binary form.
    static constexpr DWORD kBinaryHeaderSize = 12;

    // Not usable (Status 0x08000000), 1024 bits, everything else 0 or empty.
    CPvVpKeyTransportEntry() = default;

    DWORD GetId() const { return m_id; }
    DWORD GetCompatibleId() const { return m_compatibleId; }
    DWORD GetSeId() const { return m_seId; }
    DWORD GetType() const { return m_type; }
    DWORD GetStatus() const { return m_status; }
    DWORD GetLength() const { return m_length; }
    // An OLE automation date: days since 30 December 1899.
    double GetDate() const { return m_date; }
    const CVmByteBuffer& GetKeyValue() const { return m_keyValue; }

    void SetId(DWORD id) { m_id = id; }
    void SetCompatibleId(DWORD id) { m_compatibleId = id; }
    void SetSeId(DWORD id) { m_seId = id; }
    void SetType(DWORD type) { m_type = type; }
    void SetStatus(DWORD status) { m_status = status; }
    void SetLength(DWORD bits) { m_length = bits; }
    void SetDate(double date) { m_date = date; }
    CVmByteBuffer& GetKeyValue() { return m_keyValue; }

    bool IsUsable() const { return (m_status & kStatusNotUsable) == 0; }

    // Reads every field, taking the default of a missing one (0 for the
    // integers and the date, 1024 for Length); a blob is taken only when
    // "KeyValue" holds exactly "KeySize" bytes. Always 0.
    HRESULT ReadXml(CGoXmlTag* element);
    // Writes every field; "KeySize" and "KeyValue" only for a key blob. 0.
    HRESULT WriteXml(CGoXmlTag* element) const;

    // Reads the binary form from `count` bytes at `position`; `count` becomes
    // the bytes consumed. E_FAIL when the text's terminator is not within
    // them or the text is empty.
    HRESULT ReadBinary(const BYTE* position, DWORD& count);
    // Writes the binary form when `room` holds it and sets `room` to the bytes
    // written. With too little room, or without a position (a size query),
    // only `room` is set, to what is needed, and the result is
    // HRESULT_FROM_WIN32(ERROR_MORE_DATA).
    HRESULT WriteBinary(BYTE* position, DWORD& room) const;

    // The entry as log lines show it (never the key itself).
    std::string GetLogText() const;

private:
    DWORD m_id = 0;
    DWORD m_compatibleId = 0;
    DWORD m_seId = 0;
    DWORD m_type = 0;
    DWORD m_status = kStatusNotUsable;
    DWORD m_length = kDefaultLength;
    double m_date = 0;
    CVmByteBuffer m_keyValue;
};

// A list of entries; an owning list deletes its entries.
using CPvVpKeyTransportEntries = CGoPtrVector<CPvVpKeyTransportEntry>;
