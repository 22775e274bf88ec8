// What code that serves a request learns about its connection: the current
// context (the one whose request the calling thread serves) or, where a
// cookie other than 0 is given, the context with that cookie. Without such a
// context the output keeps its default and the result is 0.
#pragma once

#include "ZiVir/rtl/text/GoGuid.h"
#include "platform/WinTypes.h"

#include <ostream>
#include <string>

class CGoXmlRpcClientContext;

// The context's first entry-point value; -1 without context.
HRESULT GoGetCurrentContextValueA(LONG* value);
HRESULT GoGetContextValueA(DWORD cookie, LONG* value);
// The current context's second entry-point value; 0 without context.
LONG GoGetCurrentContextValueB();
// Named values of the context: numbers and texts under a key. A value of
// the other type, or none, gives the default.
HRESULT GoGetContextInt(DWORD key, LONG* value, LONG defaultValue, DWORD cookie);
HRESULT GoSetContextInt(DWORD key, LONG value, DWORD cookie);
HRESULT GoGetContextString(DWORD key, std::string& value, const char* defaultValue, DWORD cookie);
HRESULT GoSetContextString(DWORD key, const char* value, DWORD cookie);
// The current context's notification sink (see QueryNotifySink); null
// without context.
HRESULT GoQueryCurrentContextSink(DWORD sinkCookie, const GUID& iid, void** out);
// Active contexts from the current context's address; 0 without context,
// E_FAIL when there is a context but no manager.
HRESULT GoGetActiveCountOfCurrentAddress(int* count);
HRESULT GoGetActiveCountByUserName(const char* userName, int* count);
HRESULT GoFindActiveContextByUserName(const char* userName, CGoXmlRpcClientContext** context);
// "(USER:name)(REMOTE:address:port)" of the current context, "SYSTEM" and
// "LOCAL" where it has none; a log line's prefix.
std::ostream& GoWriteCallerIdentity(std::ostream& stream);
