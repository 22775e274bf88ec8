/*
 * Tests GoLocaleData: turning strftime formats into date and time pictures, and reading names,
 * designators and week settings from a named locale, with a fallback when the locale is unknown.
 */
#include "ZiVir/rtl/time/GoLocaleData.h"

#include <gtest/gtest.h>

#include <locale.h>

namespace {

TEST(GoLocaleData, PicturesFromStrftimeFormats)
{
    struct Case {
        const char* format;
        const char* picture;
    };
    // Literal text is kept, %% gives one percent sign, the E and O modifiers and the - flag are
    // passed over, and a conversion with no picture, such as %Z, or a lone trailing % adds
    // nothing.
    const Case cases[] = {
        {"%H:%M:%S", "HH:mm:ss"},   {"%T", "HH:mm:ss"},
        {"%r", "hh:mm:ss tt"},      {"%I:%M:%S %p", "hh:mm:ss tt"},
        {"%m/%d/%y", "MM/dd/yy"},   {"%d.%m.%Y", "dd.MM.yyyy"},
        {"%e.%-m.%Ey", "d.MM.yy"},  {"%F", "yyyy-MM-dd"},
        {"%a %b %Oe", "ddd MMM d"}, {"100%%", "100%"},
        {"%Z %H", " HH"},           {"%", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.picture, GoPictureFromStrftime(c.format)) << c.format;
    EXPECT_EQ("", GoPictureFromStrftime(nullptr));
}

TEST(GoLocaleData, CLocale)
{
    const GoLocaleData data = GoLocaleData::FromLocale("C");
    EXPECT_EQ("HH:mm:ss", data.timePicture);
    EXPECT_EQ("MM/dd/yy", data.shortDatePicture);
    EXPECT_EQ("AM", data.amDesignator);
    EXPECT_EQ("PM", data.pmDesignator);
    // Day arrays start at Monday: index 0 is Monday and 6 is Sunday.
    EXPECT_EQ("Monday", data.dayNames[0]);
    EXPECT_EQ("Sunday", data.dayNames[6]);
    EXPECT_EQ("Sun", data.dayAbbreviations[6]);
    EXPECT_EQ("January", data.monthNames[0]);
    EXPECT_EQ("Dec", data.monthAbbreviations[11]);
    EXPECT_EQ(0, data.firstDayOfWeek);
    EXPECT_EQ(3, data.keyDayOfWeek);

    const GoLocaleData unknown = GoLocaleData::FromLocale("xx_NOWHERE.UTF-8");
    EXPECT_EQ(data.dayNames, unknown.dayNames) << "an unknown locale falls back to the C locale";
}

TEST(GoLocaleData, GermanNamesAreWholeStrings)
{
    // The probe only checks that the locale exists, so the test can skip instead of fail; it is
    // freed at once.
    const locale_t probe = newlocale(LC_TIME_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    if (!probe) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    freelocale(probe);
    const GoLocaleData data = GoLocaleData::FromLocale("de_DE.UTF-8");
    EXPECT_EQ("dd.MM.yyyy", data.shortDatePicture);
    EXPECT_EQ("HH:mm:ss", data.timePicture);
    EXPECT_EQ("Montag", data.dayNames[0]);
    EXPECT_EQ("Donnerstag", data.dayNames[3]);
    EXPECT_EQ("M\xC3\xA4rz", data.monthNames[2]);
    EXPECT_EQ("M\xC3\xA4r", data.monthAbbreviations[2]) << "longer than three bytes, kept whole";
}

}  // namespace
