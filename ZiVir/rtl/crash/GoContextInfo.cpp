/*
 * Captures a snapshot of when and where code runs: clock time, date, current thread id, loaded
 * modules and the configured instance name. It can write that snapshot to XML, read it back, or
 * render it as one line of text. The default constructor gathers everything. Passing false gathers
 * nothing and clears only the image info.
 */
#include "ZiVir/rtl/crash/GoContextInfo.h"

#include "ZiVir/rtl/settings/GoProfile.h"
#include "ZiVir/rtl/thread/GoThread.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"

#include <cstdio>

std::string GoGetInstanceName()
{
    std::string name;
    // An absent instanceName setting yields "unknown".
    GoProfileReadString("", "instanceName", name, "unknown");
    return name;
}

CGoContextInfo::CGoContextInfo() : CGoContextInfo(true) {}

CGoContextInfo::CGoContextInfo(bool gather)
{
    if (!gather) {
        m_imageInfo.Clear();
        return;
    }
    m_time.SetToNow();
    m_date.SetToToday();
    m_threadId = GoGetCurrentThreadId();
    m_modules.Enumerate();
    m_instanceName = GoGetInstanceName();
}

CGoContextInfo::~CGoContextInfo() = default;

std::string CGoContextInfo::Format() const
{
    LONG year = 0;
    LONG month = 0;
    LONG day = 0;
    m_date.GetYearMonthDay(&year, &month, &day);
    char text[96];
    // The clock part comes first and the date part second, each zero-padded. The image file name
    // and version follow the dash.
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld %02ld/%02ld%04ld - ", static_cast<long>(m_time.GetHour()),
                  static_cast<long>(m_time.GetMinute()), static_cast<long>(m_time.GetSecond()), static_cast<long>(day),
                  static_cast<long>(month), static_cast<long>(year));
    return text + m_imageInfo.GetFileName() + ":" + m_imageInfo.GetVersion();
}

bool CGoContextInfo::WriteXml(CGoXmlTag* element) const
{
    GoXmlWriteTime(element, "time", m_time);
    GoXmlWriteDate(element, "date", m_date);
    GoXmlWriteObject(element, "imageinfo", m_imageInfo);
    GoXmlWriteULong(element, "threadID", m_threadId);
    GoXmlWriteObject(element, "moduledic", m_modules);
    GoXmlWriteString(element, "instanceName", m_instanceName.c_str());
    return true;
}

bool CGoContextInfo::ReadXml(CGoXmlTag* element)
{
    GoXmlReadTime(element, "time", &m_time, CGoTime());
    GoXmlReadDate(element, "date", &m_date, CGoDate());
    // Only these two object reads decide the result. Time, date, thread id and instance name
    // quietly take their defaults when absent.
    const bool imageRead = GoXmlReadObject(element, "imageinfo", m_imageInfo);
    ULONG threadId = 0;
    GoXmlReadULong(element, "threadID", &threadId, 0);
    m_threadId = threadId;
    const bool modulesRead = GoXmlReadObject(element, "moduledic", m_modules);
    GoXmlReadString(element, "instanceName", m_instanceName, "");
    return imageRead && modulesRead;
}
