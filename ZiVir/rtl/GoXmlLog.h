// Log entries of the XML reader, writer and streams. The text is built only
// when the entry would be written.
#pragma once

#include "ZiVir/rtl/GoLogger.h"

#include <sstream>
#include <utility>

template <typename... Pieces>
void GoXmlLogError(Pieces&&... pieces)
{
    if (CGoLoggerPtr log = GoGetLogger(); log && log->IsEnabled(GoLogLevelError, -1)) {
        std::ostringstream text;
        (text << ... << std::forward<Pieces>(pieces));
        log->LogError(text.str());
    }
}

template <typename... Pieces>
void GoXmlLogWarning(Pieces&&... pieces)
{
    if (CGoLoggerPtr log = GoGetLogger(); log && log->IsEnabled(GoLogLevelWarning, -1)) {
        std::ostringstream text;
        (text << ... << std::forward<Pieces>(pieces));
        log->LogWarning(text.str());
    }
}
