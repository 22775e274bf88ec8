// The error element the transport sends and receives: an element with the
// children "code" (a long), "message" (a narrow string) and "cookies" (the
// connection cookie, an unsigned long), in this order.
#pragma once

#include "ZiVir/rtl/xml/GoXmlTag.h"
#include "platform/WinTypes.h"

#include <string>

// Appends a new child of that name (an empty name gives a child with an
// empty name); a null message is the empty text. True; false for a null tag.
bool GoXmlWriteError(CGoXmlTag* tag, const char* name, LONG code, const char* message, DWORD cookies);
// Finds the element (the tag itself for an empty name); false when missing.
// Otherwise reads the code (default 0), the message (default empty; a wide
// text marked CharSet="U" is decoded) and, only when cookies is not null,
// the cookies (default 0); true.
bool GoXmlReadError(CGoXmlTag* tag, const char* name, LONG* code, std::string& message, DWORD* cookies);
