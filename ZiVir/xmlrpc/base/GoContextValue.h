// A named value of a client context, kept for code that serves the context's
// requests: none, a number or a text.
#pragma once

#include "platform/WinTypes.h"

#include <string>

class CGoContextValue {
public:
    enum Type : LONG { kNone = 0, kNumber = 1, kText = 2 };

    CGoContextValue() = default;
    explicit CGoContextValue(LONG number) : m_type(kNumber), m_number(number) {}
    explicit CGoContextValue(const char* text) : m_type(kText), m_text(text != nullptr ? text : "") {}
    CGoContextValue(const CGoContextValue&) = default;
    CGoContextValue& operator=(const CGoContextValue&) = default;

    LONG m_type = kNone;
    std::string m_text;
    LONG m_number = 0;
};
