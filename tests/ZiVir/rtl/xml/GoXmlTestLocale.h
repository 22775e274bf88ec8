// Switches the process to another locale for one test and back. A missing
// locale fails the test: the number formats must be proven under it.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <string>

class CGoXmlTestLocale {
public:
    explicit CGoXmlTestLocale(const char* name)
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        m_previous = current ? current : "C";
        m_active = std::setlocale(LC_ALL, name) != nullptr;
        EXPECT_TRUE(m_active) << "the locale " << name << " is not installed";
    }
    ~CGoXmlTestLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    CGoXmlTestLocale(const CGoXmlTestLocale&) = delete;
    CGoXmlTestLocale& operator=(const CGoXmlTestLocale&) = delete;

    bool IsActive() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};
