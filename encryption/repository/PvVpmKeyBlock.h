// The key block of a key set: the key set's company keys as a binary list of
// key transport entries encrypted with one 3DES key ("Keys"), and that 3DES
// key once per engine key that may open the block, each time wrapped with the
// engine key's RSA public key ("Deks"). This program only reads and opens
// key blocks; it never builds one for real use.
#pragma once

#include "encryption/base/VmByteBuffer.h"

#include <vector>

class CGoXmlTag;

class CPvVpmKeyBlock {
public:
    // Empties the Deks (releasing their storage) and the Keys.
    void Clear();

    void SetKeys(const CVmByteBuffer& keys) { m_keys = keys; }
    const CVmByteBuffer& GetKeys() const { return m_keys; }

    // Appends a copy of the bytes; when memory for it cannot be had, nothing.
    void AddDek(const BYTE* data, WORD length);
    int GetDekCount() const { return static_cast<int>(m_deks.size()); }
    const std::vector<CVmByteBuffer>& GetDeks() const { return m_deks; }

    // The children of a "KB" element: "Keys" (required, else VM_E_XML_VALUE
    // and the Deks untouched), then every child of "Deks" whatever its name;
    // an unreadable Dek gives VM_E_XML_VALUE with the Deks before it kept.
    HRESULT ReadXml(CGoXmlTag* element);
    // "Keys", then "Deks" with one "Dek" per Dek (also when there is none).
    HRESULT WriteXml(CGoXmlTag* element) const;

private:
    std::vector<CVmByteBuffer> m_deks;
    CVmByteBuffer m_keys;
};
