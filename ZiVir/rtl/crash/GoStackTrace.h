// The stack trace of a crash report: a fixed number of frames, of which the
// walk fills the first; empty frames are left out when written.
#pragma once

#include "ZiVir/rtl/except/GoStackWalk.h"
#include "ZiVir/rtl/object/GoPtrVector.h"
#include "ZiVir/rtl/xml/GoXmlRecord.h"
#include "platform/WinTypes.h"

#include <string>

class CGoStackFrame : public CGoXmlRecord {
public:
    CGoStackFrame() = default;
    explicit CGoStackFrame(const GoRawFrame& frame)
        : m_executionAddress(frame.executionAddress), m_frameAddress(frame.frameAddress), m_frameSize(frame.frameSize)
    {}
    CGoStackFrame(const CGoStackFrame&) = default;
    CGoStackFrame& operator=(const CGoStackFrame&) = default;
    ~CGoStackFrame() override;
    CGoStackFrame* Clone() const { return new CGoStackFrame(*this); }

    ULONGLONG GetExecutionAddress() const { return m_executionAddress; }
    ULONGLONG GetFrameAddress() const { return m_frameAddress; }
    DWORD GetFrameSize() const { return m_frameSize; }
    const std::string& GetModuleName() const { return m_moduleName; }
    const std::string& GetFunction() const { return m_function; }
    const std::string& GetSourceFile() const { return m_sourceFile; }
    int GetSourceLine() const { return m_sourceLine; }

    // Children "executionaddress", "frameaddress", "framesize", "modulename",
    // "function", "sourcefile", "sourceline".
    bool WriteXml(CGoXmlTag* element) const override;
    bool ReadXml(CGoXmlTag* element) override;

private:
    ULONGLONG m_executionAddress = 0;
    ULONGLONG m_frameAddress = 0;
    DWORD m_frameSize = 0;
    // Symbols are not resolved: these stay empty and the line -1.
    std::string m_moduleName;
    std::string m_function;
    std::string m_sourceFile;
    int m_sourceLine = -1;
};

class CGoStackTrace : public CGoPtrVector<CGoStackFrame>, public CGoXmlRecord {
public:
    CGoStackTrace() : CGoPtrVector<CGoStackFrame>(true) {}
    CGoStackTrace(const CGoStackTrace&) = delete;
    CGoStackTrace& operator=(const CGoStackTrace&) = delete;
    ~CGoStackTrace() override;

    // Empties the trace and appends kGoStackFrameCount empty frames.
    void Init();
    // Init, then the given frames in the first slots.
    void Set(const GoRawFrame* frames, int count);

    // A child "frames" with one "f" per frame whose execution address is not
    // 0; reading takes every "f".
    bool WriteXml(CGoXmlTag* element) const override;
    bool ReadXml(CGoXmlTag* element) override;
};
