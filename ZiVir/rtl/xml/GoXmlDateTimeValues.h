// Date-time values in XML documents: the element's text is the date-time's
// text form ("2014-3-17 9:5:7.2500000"), written and read as a narrow string
// in the way of the other typed values (see GoXmlValues.h).
#pragma once

#include "ZiVir/rtl/time/GoDateTime.h"
#include "ZiVir/rtl/xml/GoXmlTag.h"

bool GoXmlWriteDateTime(CGoXmlTag* tag, const char* name, const CGoDateTime& value);
// Takes no default: false, value unchanged, when the element is missing or
// its text is not a date-time.
bool GoXmlReadDateTime(CGoXmlTag* tag, const char* name, CGoDateTime* value);
