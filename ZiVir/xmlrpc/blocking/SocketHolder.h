// One connected blocking socket shared by the read and write jobs of a
// context; the last release closes and deletes it, so a reconnect can put a
// new socket in while a job still finishes with the old one.
#pragma once

#include "ZiVir/rtl/object/GoRefCounter.h"
#include "ZiVir/xmlrpc/socket/GoSocket.h"

#include <memory>

class CSocketHolder : public CGoRefCounter {
public:
    // Takes ownership.
    explicit CSocketHolder(CGoSocket* socket) : m_socket(socket) {}

    CGoSocket* GetSocket() const { return m_socket.get(); }

private:
    std::unique_ptr<CGoSocket> m_socket;
};
