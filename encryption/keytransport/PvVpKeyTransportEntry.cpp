/*
 * Converts one key transport entry between its XML element form and its packed binary form, and
 * formats it for logs. The XML methods go field by field through the GoXml helpers. The binary
 * methods handle the 12-byte little-endian header themselves and leave the Base64 key text to
 * CVmByteBuffer. ReadBinary changes the entry only on success.
 */
#include "encryption/keytransport/PvVpKeyTransportEntry.h"

#include "ZiVir/rtl/xml/GoBase64.h"
#include "ZiVir/rtl/xml/GoXmlTag.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "encryption/base/VmLog.h"
#include "platform/LittleEndian.h"

#include <cstdint>
#include <cstring>
#include <sstream>

namespace {

DWORD ReadIntField(CGoXmlTag* element, const char* name)
{
    // The value starts at 0 and the helper's default is 0, so a missing field reads as 0; a
    // negative stored value such as -1 becomes 0xFFFFFFFF through the cast.
    int value = 0;
    GoXmlReadInt(element, name, &value, 0);
    return static_cast<DWORD>(value);
}

}  // namespace

HRESULT CPvVpKeyTransportEntry::ReadXml(CGoXmlTag* element)
{
    m_id = ReadIntField(element, "ID");
    m_compatibleId = ReadIntField(element, "cmptID");
    m_seId = ReadIntField(element, "SE_ID");
    m_type = ReadIntField(element, "Type");
    m_status = ReadIntField(element, "Status");
    GoXmlReadULong(element, "Length", &m_length, kDefaultLength);
    GoXmlReadDouble(element, "Date", &m_date, 0);

    // The old key is dropped first, so an entry without a valid blob ends up with none instead of
    // keeping the previous one.
    m_keyValue = CVmByteBuffer();
    ULONG keySize = 0;
    // A null element, a missing KeySize or a KeySize of 0 ends the read with an empty blob and
    // S_OK.
    if (element == nullptr || !GoXmlReadULong(element, "KeySize", &keySize, 0) || keySize == 0) return S_OK;
    // Room is made only for a text that holds exactly KeySize bytes: a stored
    // size cannot ask for more memory than the record brings.
    const CGoXmlTag* value = element->FindChild("KeyValue");
    // The size comes from the Base64 text alone. Example: KeySize 148 with text that decodes to
    // 148 bytes passes; text of 150 bytes, or a KeySize of 4000000000 with short text, allocates
    // nothing and leaves the blob empty.
    const std::optional<int> available = value ? GoBase64DecodedSize(value->Text()) : std::nullopt;
    if (!available || static_cast<std::uint64_t>(*available) != keySize) return S_OK;
    if (FAILED(m_keyValue.Allocate(keySize))) return S_OK;
    // The size is set only after the bytes are read, so a failed read leaves an allocated buffer
    // of size 0.
    if (GoXmlReadBytes(element, "KeyValue", m_keyValue.GetData(), keySize, false)) m_keyValue.SetSize(keySize);
    return S_OK;
}

HRESULT CPvVpKeyTransportEntry::WriteXml(CGoXmlTag* element) const
{
    GoXmlWriteInt(element, "ID", static_cast<int>(m_id));
    GoXmlWriteInt(element, "cmptID", static_cast<int>(m_compatibleId));
    GoXmlWriteInt(element, "SE_ID", static_cast<int>(m_seId));
    GoXmlWriteInt(element, "Type", static_cast<int>(m_type));
    GoXmlWriteInt(element, "Status", static_cast<int>(m_status));
    GoXmlWriteULong(element, "Length", m_length);
    GoXmlWriteDouble(element, "Date", m_date);
    if (m_keyValue.GetSize() != 0) {
        GoXmlWriteULong(element, "KeySize", m_keyValue.GetSize());
        GoXmlWriteBytes(element, "KeyValue", m_keyValue.GetData(), m_keyValue.GetSize(), false);
    }
    return S_OK;
}

HRESULT CPvVpKeyTransportEntry::ReadBinary(const BYTE* position, DWORD& count)
{
    // At least one byte past the header is needed to hold the text's terminator.
    if (position == nullptr || count <= kBinaryHeaderSize) return E_FAIL;
    const BYTE* text = position + kBinaryHeaderSize;
    // The zero byte must lie within count, so that parsing the text stops inside the given bytes.
    if (std::memchr(text, 0, count - kBinaryHeaderSize) == nullptr) return E_FAIL;
    CPvVpKeyTransportEntry entry;
    entry.m_id = vmplat::ReadLe<DWORD>(position);
    entry.m_type = vmplat::ReadLe<DWORD>(position + 4);
    entry.m_status = vmplat::ReadLe<DWORD>(position + 8);
    DWORD consumed = 0;
    // The fields go into a local entry first, so on failure *this keeps its old values.
    if (const HRESULT hr = entry.m_keyValue.FromBase64Text(reinterpret_cast<const char*>(text), consumed); FAILED(hr)) {
        return hr;
    }
    *this = entry;
    // Example: a 12-byte header whose text FromBase64Text counts as 189 bytes sets count to 201.
    count = kBinaryHeaderSize + consumed;
    return S_OK;
}

HRESULT CPvVpKeyTransportEntry::WriteBinary(BYTE* position, DWORD& room) const
{
    // A null position forces a text room of 0, which turns the call into a size query.
    DWORD textRoom = room > kBinaryHeaderSize && position != nullptr ? room - kBinaryHeaderSize : 0;
    const HRESULT hr =
        m_keyValue.ToBase64Text(position ? reinterpret_cast<char*>(position + kBinaryHeaderSize) : nullptr, textRoom);
    if (hr == HRESULT_FROM_WIN32(ERROR_MORE_DATA)) {
        // The total with the header must fit in a DWORD; a larger need gives E_INVALIDARG instead
        // of a wrapped size.
        if (textRoom > UINT32_MAX - kBinaryHeaderSize) return E_INVALIDARG;
        room = kBinaryHeaderSize + textRoom;
        return hr;
    }
    if (FAILED(hr)) return hr;
    // The header is written only after the text has been written successfully.
    vmplat::WriteLe<DWORD>(position, m_id);
    vmplat::WriteLe<DWORD>(position + 4, m_type);
    vmplat::WriteLe<DWORD>(position + 8, m_status);
    room = kBinaryHeaderSize + textRoom;
    return S_OK;
}

std::string CPvVpKeyTransportEntry::GetLogText() const
{
    std::ostringstream text;
    // The key bytes are never printed, only their count.
    text << "key ID=" << m_id << " (0x" << VmHex(m_id) << "), compatible key ID=" << m_compatibleId << " (0x"
         << VmHex(m_compatibleId) << "), type=" << m_type << ", length=" << m_length << ", status=0x" << VmHex(m_status)
         << ", blob size=" << m_keyValue.GetSize();
    return text.str();
}
