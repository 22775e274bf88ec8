// What a notification sink tells about itself for the manager's list of
// sinks: the cookie of the context it listens to, a text, and two objects it
// may hand out with the record.
#pragma once

#include "ZiVir/rtl/component/GoUnknown.h"
#include "ZiVir/rtl/object/GoRefPtr.h"
#include "platform/WinTypes.h"

#include <string>

class CGoNotifySinkInfo {
public:
    explicit CGoNotifySinkInfo(DWORD cookie) : m_cookie(cookie) {}
    CGoNotifySinkInfo(const CGoNotifySinkInfo& other)
        : m_cookie(other.m_cookie), m_text(other.m_text), m_first(other.m_first), m_second(other.m_second)
    {}
    CGoNotifySinkInfo& operator=(const CGoNotifySinkInfo&) = delete;

    DWORD m_cookie;
    std::string m_text;
    CGoRefPtr<CGoUnknown> m_first;
    CGoRefPtr<CGoUnknown> m_second;
};
