/*
 * Stores per-thread stack records and a report covering many threads. Init creates count threads
 * with empty traces, ready to be filled. The report writes its context first, then a "threads"
 * list of "t" entries.
 */
#include "ZiVir/rtl/crash/GoThreadsReport.h"

#include "ZiVir/rtl/xml/GoXmlValues.h"

#include <memory>

CGoThreadStackInfo::~CGoThreadStackInfo() = default;

bool CGoThreadStackInfo::WriteXml(CGoXmlTag* element) const
{
    GoXmlWriteULong(element, "threadID", m_threadId);
    // This tag name must match the one ReadXml looks for.
    GoXmlWriteULong(element, "curentTime", m_currentTime);
    GoXmlWriteObject(element, "stacktrace", m_stackTrace);
    return true;
}

bool CGoThreadStackInfo::ReadXml(CGoXmlTag* element)
{
    // One ULONG serves both numeric reads, and each missing child reads as 0.
    ULONG value = 0;
    GoXmlReadULong(element, "threadID", &value, 0);
    m_threadId = value;
    GoXmlReadULong(element, "curentTime", &value, 0);
    m_currentTime = value;
    // Only the stack trace's read decides the result.
    return GoXmlReadObject(element, "stacktrace", m_stackTrace);
}

CGoThreadsReport::~CGoThreadsReport() = default;

void CGoThreadsReport::Init(int count)
{
    m_threads.Clear(false);
    // A count of 0 or less leaves the list empty. Each created trace holds kGoStackFrameCount
    // empty frames, which are left out when written.
    for (int i = 0; i < count; ++i) {
        auto thread = std::make_unique<CGoThreadStackInfo>();
        thread->GetStackTrace().Init();
        m_threads.Add(thread.get());
        thread.release();
    }
}

bool CGoThreadsReport::WriteXml(CGoXmlTag* element) const
{
    GoXmlWriteObject(element, "contextinfo", m_context);
    return GoXmlWriteObjectList(element, "threads", "t", m_threads);
}

bool CGoThreadsReport::ReadXml(CGoXmlTag* element)
{
    const bool context = GoXmlReadObject(element, "contextinfo", m_context);
    // Both parts are read before the results are combined, so a missing context still lets the
    // threads load.
    const bool threads = GoXmlReadObjectList(element, "threads", "t", m_threads);
    return context && threads;
}
