// Log entries of the XML reader, writer and streams. The text is built only
// when the entry would be written.
#pragma once

#include "ZiVir/rtl/GoLogger.h"

#include <sstream>
#include <utility>

template <typename... Parts>
void GoXmlLogError(Parts&&... parts)
{
    if (CGoLoggerPtr log = GoGetLogger(); log && log->IsEnabled(GoLogLevelError, -1)) {
        std::ostringstream text;
        (text << ... << std::forward<Parts>(parts));
        log->LogError(text.str());
    }
}

template <typename... Parts>
void GoXmlLogWarning(Parts&&... parts)
{
    if (CGoLoggerPtr log = GoGetLogger(); log && log->IsEnabled(GoLogLevelWarning, -1)) {
        std::ostringstream text;
        (text << ... << std::forward<Parts>(parts));
        log->LogWarning(text.str());
    }
}
