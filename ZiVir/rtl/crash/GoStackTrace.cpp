/*
 * Moves stack frames to and from XML and keeps a trace as a fixed array of kGoStackFrameCount
 * frames. Init fills the array with empty frames, and Set overwrites the first slots from raw
 * frames. WriteXml skips every frame whose execution address is 0, so unused slots never reach the
 * report.
 */
#include "ZiVir/rtl/crash/GoStackTrace.h"

#include "ZiVir/rtl/crash/GoCrashText.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"

#include <memory>

CGoStackFrame::~CGoStackFrame() = default;

bool CGoStackFrame::WriteXml(CGoXmlTag* element) const
{
    GoXmlWriteAddress64(element, "executionaddress", m_executionAddress);
    GoXmlWriteAddress64(element, "frameaddress", m_frameAddress);
    GoXmlWriteULong(element, "framesize", m_frameSize);
    GoXmlWriteString(element, "modulename", m_moduleName.c_str());
    GoXmlWriteString(element, "function", m_function.c_str());
    GoXmlWriteString(element, "sourcefile", m_sourceFile.c_str());
    GoXmlWriteInt(element, "sourceline", m_sourceLine);
    return true;
}

bool CGoStackFrame::ReadXml(CGoXmlTag* element)
{
    GoXmlReadAddress64(element, "executionaddress", &m_executionAddress, 0);
    GoXmlReadAddress64(element, "frameaddress", &m_frameAddress, 0);
    ULONG size = 0;
    GoXmlReadULong(element, "framesize", &size, 0);
    m_frameSize = size;
    GoXmlReadString(element, "modulename", m_moduleName, "");
    GoXmlReadString(element, "function", m_function, "");
    GoXmlReadString(element, "sourcefile", m_sourceFile, "");
    // A missing line reads as 0, not the -1 that a new frame holds.
    GoXmlReadInt(element, "sourceline", &m_sourceLine, 0);
    return true;
}

CGoStackTrace::~CGoStackTrace() = default;

void CGoStackTrace::Init()
{
    Clear(false);
    // Each frame is added only while a unique_ptr holds it, so a failing Add frees that frame.
    reserve(kGoStackFrameCount);
    for (int i = 0; i < kGoStackFrameCount; ++i) {
        auto frame = std::make_unique<CGoStackFrame>();
        Add(frame.get());
        frame.release();
    }
}

void CGoStackTrace::Set(const GoRawFrame* frames, int count)
{
    Init();
    // Frames beyond kGoStackFrameCount are ignored, and a zero or negative count copies none. Each
    // copy is assigned into the frame already in its slot, so the list keeps its pointers.
    for (int i = 0; i < count && i < kGoStackFrameCount; ++i) {
        *(*this)[static_cast<size_t>(i)] = CGoStackFrame(frames[i]);
    }
}

bool CGoStackTrace::WriteXml(CGoXmlTag* element) const
{
    CGoXmlTag* list = element->AddChild("frames");
    // If the "frames" child cannot be added, nothing is written and the call fails.
    if (list == nullptr) return false;
    for (const CGoStackFrame* frame : *this) {
        if (frame != nullptr && frame->GetExecutionAddress() != 0) GoXmlWriteObject(list, "f", *frame);
    }
    return true;
}

// Unlike writing, reading applies no execution-address filter here.
bool CGoStackTrace::ReadXml(CGoXmlTag* element) { return GoXmlReadObjectList(element, "frames", "f", *this); }
