// The user's date and time conventions as the date and time values use them:
// pictures in the Windows style ("HH:mm:ss", "dd.MM.yyyy"), designators and
// names. Taken once per process from the LC_TIME locale of the environment
// (the C locale when that is not available); the process locale is never
// changed.
#pragma once

#include <array>
#include <string>

struct GoLocaleData {
    std::string timePicture;
    std::string amDesignator;
    std::string pmDesignator;
    std::string shortDatePicture;
    std::array<std::string, 7> dayNames;          // Monday first
    std::array<std::string, 7> dayAbbreviations;  // Monday first
    std::array<std::string, 12> monthNames;       // January first
    std::array<std::string, 12> monthAbbreviations;
    int firstDayOfWeek = 0;  // Monday
    int keyDayOfWeek = 3;    // Thursday: the week belongs to the year of its Thursday

    // The data of a named locale ("" for the environment's), or of the C
    // locale when that one is not available.
    static GoLocaleData FromLocale(const char* name);
};

// The process-wide data, taken from the environment on first use.
const GoLocaleData& GoGetLocaleData();

// A POSIX strftime format turned into a Windows-style picture ("%H:%M:%S"
// gives "HH:mm:ss"); conversions without a counterpart are dropped.
std::string GoPictureFromStrftime(const char* format);
