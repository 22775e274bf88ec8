// Thrown by the file object's text field readers for a byte outside 7-bit
// ASCII; catch it as CGoFileIOException or as CGoException.
#pragma once

#include "ZiVir/rtl/except/GoException.h"

#include <string>

class CGoFileIOException : public CGoException {
public:
    // The message is the text followed by the detail.
    CGoFileIOException(HRESULT code, const char* message, const char* detail)
        : CGoException(code, std::string(message ? message : "") + (detail ? detail : ""))
    {}
    CGoFileIOException(HRESULT code, const char* message, char detail)
        : CGoException(code, std::string(message ? message : "") + detail)
    {}
};
