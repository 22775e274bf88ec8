// One XML document on its way between threads: a received document, or a
// document waiting to be written. It is filled by swapping a document into
// it and dies with its document on the last release. A packet to be written
// may have an owner that hears once how its write ended (a one-way request
// is over then).
#pragma once

#include "ZiVir/rtl/object/GoRefCounter.h"
#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/rtl/thread/gocallback.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "platform/WinTypes.h"

class CGoBasePacket : public CGoRefCounter {
public:
    CGoBasePacket() = default;
    // Holds the owner, when given, with a reference until the write ends.
    explicit CGoBasePacket(CGoCallBackBase* writeOwner) : m_writeOwner(writeOwner) {}

    CGoXmlDocument& GetDocument() { return m_document; }
    // The write is over, done (S_OK) or given up: the owner hears hr, not
    // synchronous, on the first call only.
    void EndWrite(HRESULT hr)
    {
        const auto owner = CGoRefPtr<CGoCallBackBase>::Adopt(m_writeOwner.Detach());
        if (owner) owner->CallBack(hr, FALSE);
    }

private:
    CGoXmlDocument m_document;
    CGoRefPtr<CGoCallBackBase> m_writeOwner;
};
