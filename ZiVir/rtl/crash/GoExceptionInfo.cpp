/*
 * Copies a fault's EXCEPTION_RECORD into plain values and writes them as XML children or reads
 * them back. Set widens the pointers to 64-bit numbers and keeps no more parameters than the
 * record's array holds. WriteXml and ReadXml use the same element names, with the parameters as
 * repeated "p" children of "parameters".
 */
#include "ZiVir/rtl/crash/GoExceptionInfo.h"

#include "ZiVir/rtl/crash/GoCrashText.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"

#include <type_traits>

DWORD GoExceptionParameterCount(const EXCEPTION_RECORD& record)
{
    // NumberParameters comes from the record and may be larger than its array; a count above the
    // array's length copies only that length, which keeps the copy in bounds.
    constexpr auto kRoom = static_cast<DWORD>(std::extent_v<decltype(EXCEPTION_RECORD::ExceptionInformation)>);
    return record.NumberParameters < kRoom ? record.NumberParameters : kRoom;
}

CGoExceptionInfo::~CGoExceptionInfo() = default;

void CGoExceptionInfo::Set(const EXCEPTION_RECORD* record)
{
    *this = CGoExceptionInfo();
    if (record == nullptr) return;
    m_code = record->ExceptionCode;
    m_flags = record->ExceptionFlags;
    // Pointers are kept as 64-bit integers, so the report's text has the same width on any build.
    m_address = reinterpret_cast<ULONGLONG>(record->ExceptionAddress);
    m_nestedRecord = reinterpret_cast<ULONGLONG>(record->ExceptionRecord);
    m_parameterCount = GoExceptionParameterCount(*record);
    m_parameters.assign(record->ExceptionInformation, record->ExceptionInformation + m_parameterCount);
}

bool CGoExceptionInfo::WriteXml(CGoXmlTag* element) const
{
    GoXmlWriteULong(element, "exceptioncode", m_code);
    GoXmlWriteULong(element, "exceptionflags", m_flags);
    GoXmlWriteAddress64(element, "exceptionaddress", m_address);
    GoXmlWriteAddress64(element, "exceptionrecord", m_nestedRecord);
    GoXmlWriteULong(element, "numberofparameters", m_parameterCount);
    CGoXmlTag* list = element->AddChild("parameters");
    if (list == nullptr) return false;
    for (ULONGLONG parameter : m_parameters) GoXmlWriteAddress64(list, "p", parameter);
    return true;
}

bool CGoExceptionInfo::ReadXml(CGoXmlTag* element)
{
    // One ULONG is reused for the three 32-bit fields, each read passing 0 as its default.
    ULONG value = 0;
    GoXmlReadULong(element, "exceptioncode", &value, 0);
    m_code = value;
    GoXmlReadULong(element, "exceptionflags", &value, 0);
    m_flags = value;
    GoXmlReadAddress64(element, "exceptionaddress", &m_address, 0);
    GoXmlReadAddress64(element, "exceptionrecord", &m_nestedRecord, 0);
    GoXmlReadULong(element, "numberofparameters", &value, 0);
    m_parameterCount = value;
    m_parameters.clear();
    // The list is rebuilt from the "p" children alone and need not match numberofparameters;
    // children with other names are skipped.
    if (CGoXmlTag* list = element->FindChild("parameters")) {
        for (CGoXmlTag* item = list->GetFirstChild(); item != nullptr; item = item->GetNextSibling()) {
            if (!GoXmlNameEquals(item->Name().c_str(), "p")) continue;
            ULONGLONG parameter = 0;
            GoXmlReadAddress64(item, nullptr, &parameter, 0);
            m_parameters.push_back(parameter);
        }
    }
    return true;
}
