// An environment variable set (or, with a null value, removed) for the
// object's lifetime; the previous state comes back when it goes. The time
// zone likewise, which the C library reads again both ways.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vmtest {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) m_old = old;
        Set(value);
    }
    ~ScopedEnv() { Set(m_old ? m_old->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Another value (or none) while the object lives.
    void Set(const char* value) const
    {
        if (value) ::setenv(m_name.c_str(), value, 1);
        else ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) : m_tz(std::in_place, "TZ", zone) { ::tzset(); }
    ~ScopedTimeZone()
    {
        m_tz.reset();
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<ScopedEnv> m_tz;
};

}  // namespace vmtest
