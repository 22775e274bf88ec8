/*
 * Gathers and stores one fault's report. The constructor gathers the context, and SetException
 * copies the exception record and builds the stack trace. WriteXml and ReadXml hand each of the
 * three parts to its own XML methods under fixed child names.
 */
#include "ZiVir/rtl/crash/GoExceptionReport.h"

#include <memory>

CGoExceptionReport::~CGoExceptionReport() = default;

void CGoExceptionReport::SetException(const EXCEPTION_POINTERS* pointers)
{
    m_exception.Set(pointers != nullptr ? pointers->ExceptionRecord : nullptr);
    // The trace is set up first, so an early return on the next line still leaves
    // kGoStackFrameCount empty frames, and WriteXml drops all of them.
    m_stackTrace.Init();
    if (pointers == nullptr || pointers->ContextRecord == nullptr) return;
    const auto frames = std::make_unique<GoRawFrame[]>(kGoStackFrameCount);
    int count = GoTakeFaultStack(pointers, frames.get(), kGoStackFrameCount);
    // A negative count means no stack came from the fault itself, so the walk starts from the
    // context record instead.
    if (count < 0) count = GoWalkThreadStack(pointers->ContextRecord, frames.get(), kGoStackFrameCount);
    m_stackTrace.Set(frames.get(), count);
}

bool CGoExceptionReport::WriteXml(CGoXmlTag* element) const
{
    GoXmlWriteObject(element, "contextinfo", m_context);
    GoXmlWriteObject(element, "exceptioninfo", m_exception);
    GoXmlWriteObject(element, "stacktrace", m_stackTrace);
    return true;
}

bool CGoExceptionReport::ReadXml(CGoXmlTag* element)
{
    const bool context = GoXmlReadObject(element, "contextinfo", m_context);
    const bool exception = GoXmlReadObject(element, "exceptioninfo", m_exception);
    const bool stack = GoXmlReadObject(element, "stacktrace", m_stackTrace);
    // All three parts are read before the results are combined, so one missing part does not keep
    // the others from loading.
    return context && exception && stack;
}
