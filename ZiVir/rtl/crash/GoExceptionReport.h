// The XML exception report of one fault: its circumstances, its exception
// record and the stack of the faulting thread.
#pragma once

#include "ZiVir/rtl/crash/GoContextInfo.h"
#include "ZiVir/rtl/crash/GoExceptionInfo.h"
#include "ZiVir/rtl/crash/GoStackTrace.h"
#include "ZiVir/rtl/xml/GoXmlRecord.h"
#include "platform/WinTypes.h"

class CGoExceptionReport : public CGoXmlRecord {
public:
    // Gathers the circumstances now.
    CGoExceptionReport() = default;
    // With gather false, everything stays empty (for reading a report back).
    explicit CGoExceptionReport(bool gather) : m_context(gather) {}
    CGoExceptionReport(const CGoExceptionReport&) = delete;
    CGoExceptionReport& operator=(const CGoExceptionReport&) = delete;
    ~CGoExceptionReport() override;

    // Copies the exception record and fills the stack trace: the stack as it
    // was captured at the fault, or else as the context shows it now.
    void SetException(const EXCEPTION_POINTERS* pointers);

    CGoContextInfo& GetContext() { return m_context; }
    const CGoContextInfo& GetContext() const { return m_context; }
    const CGoExceptionInfo& GetException() const { return m_exception; }
    CGoStackTrace& GetStackTrace() { return m_stackTrace; }
    const CGoStackTrace& GetStackTrace() const { return m_stackTrace; }

    // Children "contextinfo", "exceptioninfo", "stacktrace".
    bool WriteXml(CGoXmlTag* element) const override;
    bool ReadXml(CGoXmlTag* element) override;

private:
    CGoContextInfo m_context;
    CGoExceptionInfo m_exception;
    CGoStackTrace m_stackTrace;
};
