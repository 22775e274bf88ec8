// The circumstances of a crash report: when, which program, which thread,
// which modules were loaded and which instance of the program ran.
#pragma once

#include "ZiVir/rtl/crash/GoImageInfo.h"
#include "ZiVir/rtl/crash/GoModuleInfo.h"
#include "ZiVir/rtl/time/GoDate.h"
#include "ZiVir/rtl/time/GoTime.h"
#include "ZiVir/rtl/xml/GoXmlRecord.h"
#include "platform/WinTypes.h"

#include <string>

// The process profile's instance name ("instanceName" in the unnamed
// section), "unknown" when it holds none.
std::string GoGetInstanceName();

class CGoContextInfo : public CGoXmlRecord {
public:
    // Gathers everything now: local time and date, the executable, the
    // calling thread, the loaded modules and the instance name.
    CGoContextInfo();
    // With gather false, everything stays empty (for reading a report back).
    explicit CGoContextInfo(bool gather);
    CGoContextInfo(const CGoContextInfo&) = delete;
    CGoContextInfo& operator=(const CGoContextInfo&) = delete;
    ~CGoContextInfo() override;

    const CGoTime& GetTime() const { return m_time; }
    void SetTime(const CGoTime& time) { m_time = time; }
    const CGoDate& GetDate() const { return m_date; }
    void SetDate(const CGoDate& date) { m_date = date; }
    const CGoImageInfo& GetImageInfo() const { return m_imageInfo; }
    DWORD GetThreadId() const { return m_threadId; }
    const CGoModuleList& GetModules() const { return m_modules; }
    const std::string& GetInstanceName() const { return m_instanceName; }

    // "hh:mm:ss dd/mm/yyyy - name.ext:version".
    std::string Format() const;

    // Children "time", "date", "imageinfo", "threadID", "moduledic",
    // "instanceName".
    bool WriteXml(CGoXmlTag* element) const override;
    bool ReadXml(CGoXmlTag* element) override;

private:
    CGoTime m_time;
    CGoDate m_date;
    CGoImageInfo m_imageInfo;
    DWORD m_threadId = 0;
    CGoModuleList m_modules;
    std::string m_instanceName;
};
