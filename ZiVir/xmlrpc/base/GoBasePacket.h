// One XML document on its way between threads: a received document, or an
// answer waiting to be written. It is filled by swapping a document into it
// and dies with its document on the last release.
#pragma once

#include "ZiVir/rtl/GoRefCounter.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"

class CGoBasePacket : public CGoRefCounter {
public:
    CGoBasePacket() = default;

    CGoXmlDocument& GetDocument() { return m_document; }

private:
    CGoXmlDocument m_document;
};
