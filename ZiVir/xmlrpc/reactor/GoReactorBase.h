// What streams and their continuations see of the reactor: a
// reference-counted object that ties descriptors to its completion port and
// watches socket events. Continuations hold the reactor through this base,
// so the reactor, which knows event handlers and streams, sits on top of
// them.
#pragma once

#include "ZiVir/rtl/object/GoRefCounter.h"
#include "platform/WinTypes.h"

#include <cstdint>

class CGoSocketEventHandler;

// Completion keys: a client pipe or socket, and a listening pipe or socket
// or an accepted socket. Nothing looks at them but the stop key.
constexpr std::uintptr_t kGoCompletionKeyClient = 2;
constexpr std::uintptr_t kGoCompletionKeyListener = 1;

class CGoReactorBase : public CGoRefCounter {
public:
    CGoReactorBase() = default;
    ~CGoReactorBase() override = default;

    // Ties the descriptor's operations to the completion port. S_OK, or the
    // failure (logged): nothing of the descriptor would ever complete.
    virtual HRESULT InitEvent(int handle, std::uintptr_t key) = 0;
    // Watches a socket event handler (see CGoSocketEventManager::AddEvent).
    virtual HRESULT AddEvent(CGoSocketEventHandler* handler) = 0;
    virtual bool IsSocketEventManagerStopping() = 0;
};
