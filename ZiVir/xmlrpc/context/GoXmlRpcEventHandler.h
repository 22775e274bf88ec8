// The manager's optional event handler: it hears of the state changes of
// every client context (XMLRPCNOTIFYINFO) and receives the signals a program
// sends through the manager.
#pragma once

#include "ZiVir/rtl/object/GoRefCounter.h"
#include "platform/WinTypes.h"

struct XMLRPCNOTIFYINFO;

class CGoXmlRpcEventHandler : public CGoRefCounter {
public:
    // A signal with the value, given with the flag set.
    virtual void OnSignalSet(DWORD value) = 0;
    // A signal with the value, given with the flag clear.
    virtual void OnSignalCleared(DWORD value) = 0;
    // A state change; the handler takes the record and deletes it.
    virtual HRESULT OnNotify(XMLRPCNOTIFYINFO* info) = 0;
};
