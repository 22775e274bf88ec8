// Log entries built from pieces streamed one after another; the text is built
// only when the entry would be written:
//
//     GoLogErrorText("CGoFile::Open() - failed : ", code);
#pragma once

#include "ZiVir/rtl/log/GoLogger.h"

#include <sstream>
#include <string>
#include <utility>

namespace go_detail {

template <typename... Pieces>
std::string JoinLogPieces(Pieces&&... pieces)
{
    std::ostringstream text;
    (text << ... << std::forward<Pieces>(pieces));
    return text.str();
}

}  // namespace go_detail

template <typename... Pieces>
void GoLogErrorText(Pieces&&... pieces)
{
    if (CGoLoggerPtr log = GoGetLogger(); log && log->IsEnabled(GoLogLevelError, -1))
        log->LogError(go_detail::JoinLogPieces(std::forward<Pieces>(pieces)...));
}

template <typename... Pieces>
void GoLogWarningText(Pieces&&... pieces)
{
    if (CGoLoggerPtr log = GoGetLogger(); log && log->IsEnabled(GoLogLevelWarning, -1))
        log->LogWarning(go_detail::JoinLogPieces(std::forward<Pieces>(pieces)...));
}

template <typename... Pieces>
void GoLogMessageText(int category, Pieces&&... pieces)
{
    if (CGoLoggerPtr log = GoGetLogger(); log && log->IsEnabled(GoLogLevelMessage, category))
        log->LogMessage(category, go_detail::JoinLogPieces(std::forward<Pieces>(pieces)...));
}
