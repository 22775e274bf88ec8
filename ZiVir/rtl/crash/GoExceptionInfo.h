// A copy of a fault's exception record as the crash report carries it.
#pragma once

#include "ZiVir/rtl/xml/GoXmlRecord.h"
#include "platform/WinTypes.h"

#include <vector>

class CGoExceptionInfo : public CGoXmlRecord {
public:
    CGoExceptionInfo() = default;
    CGoExceptionInfo(const CGoExceptionInfo&) = default;
    CGoExceptionInfo& operator=(const CGoExceptionInfo&) = default;
    ~CGoExceptionInfo() override;

    // Copies the record; a null record leaves everything 0. At most the
    // record's own room of parameters is taken, whatever count it declares.
    void Set(const EXCEPTION_RECORD* record);

    DWORD GetCode() const { return m_code; }
    DWORD GetFlags() const { return m_flags; }
    ULONGLONG GetAddress() const { return m_address; }
    ULONGLONG GetNestedRecord() const { return m_nestedRecord; }
    DWORD GetParameterCount() const { return m_parameterCount; }
    const std::vector<ULONGLONG>& GetParameters() const { return m_parameters; }

    // Children "exceptioncode", "exceptionflags", "exceptionaddress",
    // "exceptionrecord", "numberofparameters", "parameters" (one "p" each).
    bool WriteXml(CGoXmlTag* element) const override;
    bool ReadXml(CGoXmlTag* element) override;

private:
    DWORD m_code = 0;
    DWORD m_flags = 0;
    ULONGLONG m_address = 0;
    ULONGLONG m_nestedRecord = 0;
    DWORD m_parameterCount = 0;
    std::vector<ULONGLONG> m_parameters;
};

// The number of parameters of the record that can be read.
DWORD GoExceptionParameterCount(const EXCEPTION_RECORD& record);
