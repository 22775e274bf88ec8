// The manager's client contexts, each in a slot and named by a cookie:
// cookie = (slot + 1) x 0x10000 + sequence, the sequence running from 1 to
// 0xFFFD and starting again. A cookie's high half is never 0 and never above
// 0xFFFE, so neither 0 nor -1 names a context, and a cookie names its
// context only while that context holds the slot: a stale cookie whose slot
// now holds a newer context finds nothing.
//
// The array holds one reference on each context from its registration until
// its first release, which closes it (unless it closed already). The slot
// stays taken until the context's destructor releases it again; then the
// slot is free and is the first to be taken by the next context. An array has a fixed number of
// slots (65534 at most, which keeps the high half below 0xFFFF); a full
// array refuses a context.
//
// Lookups add their reference under the array's lock and never to a context
// whose last reference is gone and whose destructor waits for the lock to
// free its slot. No context operation runs under the lock: Close and the
// release of the array's reference come after it.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/object/GoPtrVector.h"
#include "ZiVir/xmlrpc/context/GoNotifySinkInfo.h"
#include "ZiVir/xmlrpc/manager/GoClientContextInfo.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

class CGoReactorBase;
class CGoXmlRpcClientContext;
class CGoXmlRpcClientContextEx;
class CGoXmlRpcContextEventHandler;
class CGoXmlRpcManagerBase;

constexpr std::size_t kGoMaxClientContexts = 65534;
// A context that has been closing this long is logged once, when the next
// context is made.
constexpr DWORD kGoStaleClosingContextMs = 600000;

class CGoClientContextArray {
public:
    // Slots beyond kGoMaxClientContexts are not used.
    explicit CGoClientContextArray(std::size_t capacity = kGoMaxClientContexts);
    ~CGoClientContextArray();
    CGoClientContextArray(const CGoClientContextArray&) = delete;
    CGoClientContextArray& operator=(const CGoClientContextArray&) = delete;

    // Registers a context made elsewhere in a free slot (the first freed one,
    // else a new one): it gets its cookie, the manager (with a reference), its
    // creation date and time and the client flag, and the array holds one
    // reference on it. Logs the contexts that have been closing too long
    // first. Null, and nothing changed, for a null context, a full array, or
    // an array that CloseAll emptied.
    CGoXmlRpcClientContext* AddClientContext(CGoXmlRpcManagerBase* manager, bool client,
                                             CGoXmlRpcClientContext* context);
    // Makes a stream client context on the reactor (with the event handler,
    // when given) and registers it; the caller gets it with a reference of
    // its own. E_OUTOFMEMORY, or E_FAIL when the array refuses it (then
    // nothing is made).
    HRESULT CreateClientContextEx(CGoXmlRpcManagerBase* manager, bool client, CGoXmlRpcClientContextEx** context,
                                  CGoReactorBase* reactor, CGoXmlRpcContextEventHandler* eventHandler);

    // The live context of the cookie with a reference added; null for a
    // cookie that names none now.
    void GetClientContext(DWORD cookie, CGoXmlRpcClientContext** context);
    // The first call for a context drops the array's reference, closing the
    // context first unless it is closing already; a call for a context whose
    // last reference is gone (from its destructor) frees its slot. A context
    // the array does not hold is only logged.
    void ReleaseClientContext(CGoXmlRpcClientContext* context);
    // Closes every context not closing yet and drops the array's references;
    // the array is then empty and takes no more contexts.
    void CloseAll();

    // Appends one snapshot per context (the list owns them), in slot order.
    void GetContextInfoList(CGoPtrVector<CGoClientContextInfo>& list);
    // Appends the records of every context's notification sinks.
    void GetSinkInfoList(CGoPtrVector<CGoNotifySinkInfo>& list);
    int GetActiveCount();
    int GetInactiveCount();
    // Active contexts whose address is exactly the text.
    int GetActiveCountByAddress(const char* address);
    // The first active context, in slot order, whose user name is exactly
    // the text, with a reference added; null when none.
    void FindActiveByUserName(const char* userName, CGoXmlRpcClientContext** context);
    int GetActiveCountByUserName(const char* userName);

    std::size_t GetCapacity() const { return m_capacity; }

private:
    // Logs once each context that has been closing longer than
    // kGoStaleClosingContextMs.
    void LogStaleClosingContextsLocked() REQUIRES(m_lock);
    // Counts the live contexts that pass the test.
    template <class Test>
    int CountLocked(Test test) REQUIRES(m_lock);

    struct Slot {
        CGoXmlRpcClientContext* context = nullptr;  // null: free
        bool held = false;                          // the array's reference is still there
    };

    const std::size_t m_capacity;
    CGoCriticalSection m_lock;
    std::vector<Slot> m_slots GUARDED_BY(m_lock);
    std::deque<std::size_t> m_free GUARDED_BY(m_lock);
    DWORD m_sequence GUARDED_BY(m_lock) = 1;
    bool m_closed GUARDED_BY(m_lock) = false;
};
