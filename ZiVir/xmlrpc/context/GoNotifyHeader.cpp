/*
 * Copies a notification header to and from an element's "notifytype" and "sourceContext" values;
 * the signed type travels as an unsigned value and is cast back.
 */
#include "ZiVir/xmlrpc/context/GoNotifyHeader.h"

#include "ZiVir/rtl/xml/GoXmlValues.h"

HRESULT NOTIFYHEADER::ReadXml(CGoXmlTag* element)
{
    ULONG type = 0;
    GoXmlReadULong(element, "notifytype", &type, 0);
    notifytype = static_cast<LONG>(type);
    GoXmlReadULong(element, "sourceContext", &sourceContext, 0);
    return S_OK;
}

HRESULT NOTIFYHEADER::WriteXml(CGoXmlTag* element)
{
    GoXmlWriteULong(element, "notifytype", static_cast<ULONG>(notifytype));
    GoXmlWriteULong(element, "sourceContext", sourceContext);
    return S_OK;
}
