// A report of several threads' stacks under one set of circumstances.
#pragma once

#include "ZiVir/rtl/crash/GoContextInfo.h"
#include "ZiVir/rtl/crash/GoStackTrace.h"
#include "ZiVir/rtl/object/GoPtrVector.h"
#include "ZiVir/rtl/xml/GoXmlRecord.h"
#include "platform/WinTypes.h"

class CGoThreadStackInfo : public CGoXmlRecord {
public:
    CGoThreadStackInfo() = default;
    CGoThreadStackInfo(const CGoThreadStackInfo&) = delete;
    CGoThreadStackInfo& operator=(const CGoThreadStackInfo&) = delete;
    ~CGoThreadStackInfo() override;

    DWORD GetThreadId() const { return m_threadId; }
    void SetThreadId(DWORD threadId) { m_threadId = threadId; }
    DWORD GetCurrentTime() const { return m_currentTime; }
    void SetCurrentTime(DWORD time) { m_currentTime = time; }
    CGoStackTrace& GetStackTrace() { return m_stackTrace; }
    const CGoStackTrace& GetStackTrace() const { return m_stackTrace; }

    // Children "threadID", "curentTime", "stacktrace".
    bool WriteXml(CGoXmlTag* element) const override;
    bool ReadXml(CGoXmlTag* element) override;

private:
    DWORD m_threadId = 0;
    DWORD m_currentTime = 0;
    CGoStackTrace m_stackTrace;
};

class CGoThreadsReport : public CGoXmlRecord {
public:
    CGoThreadsReport() = default;
    explicit CGoThreadsReport(bool gather) : m_context(gather) {}
    CGoThreadsReport(const CGoThreadsReport&) = delete;
    CGoThreadsReport& operator=(const CGoThreadsReport&) = delete;
    ~CGoThreadsReport() override;

    // Empties the records and appends count of them, each with a stack trace
    // of empty frames.
    void Init(int count);

    CGoContextInfo& GetContext() { return m_context; }
    CGoPtrVector<CGoThreadStackInfo>& GetThreads() { return m_threads; }
    const CGoPtrVector<CGoThreadStackInfo>& GetThreads() const { return m_threads; }

    // Children "contextinfo" and "threads" with one "t" per record.
    bool WriteXml(CGoXmlTag* element) const override;
    bool ReadXml(CGoXmlTag* element) override;

private:
    CGoContextInfo m_context;
    CGoPtrVector<CGoThreadStackInfo> m_threads{true};
};
