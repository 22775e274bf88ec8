/*
 * Helpers shared by the date and time pictures: one walk splits a picture into field runs and
 * literal characters for formatting, another matches a text against a picture to collect field
 * values for parsing, and two more choose and apply zero padding to numbers. The callers supply
 * the letter tests and the callbacks, so these functions hold no knowledge of particular fields.
 */
#include "ZiVir/rtl/time/GoPicture.h"

void GoWalkPicture(const char* picture, bool (*isFieldLetter)(char),
                   const std::function<void(char letter, size_t count)>& onField,
                   const std::function<void(char literal)>& onLiteral)
{
    for (const char* p = picture; *p;) {
        if (!isFieldLetter(*p)) {
            onLiteral(*p++);
            continue;
        }
        const char letter = *p;
        size_t count = 0;
        // Consecutive identical letters form one field: "HH:mm" gives H with 2, the literal ':',
        // then m with 2.
        for (; *p == letter; ++p) ++count;
        onField(letter, count);
    }
}

void GoParsePicture(const char* text, const char* picture, char (*fieldOf)(char),
                    const std::function<void(char field, const std::string& value)>& onField)
{
    // 0 means no field is open.
    char pending = 0;
    std::string value;
    auto endField = [&] {
        if (pending != 0) onField(pending, value);
        pending = 0;
        value.clear();
    };
    const char* p = picture;
    const char* t = text;
    while (*p && *t) {
        const char field = fieldOf(*p);
        if (field != 0) {
            // Adjacent letters of different fields, as in "HHmm", close the first field before the
            // second starts.
            if (field != pending) endField();
            pending = field;
            value += *t++;
            ++p;
        } else if (*t == *p) {
            endField();
            ++t;
            ++p;
        } else {
            // The text has more of the pending field before the separator;
            // outside a field the character is passed over.
            if (pending != 0) value += *t;
            ++t;
        }
    }
    // Flushes the last field; text left over after the picture ends, or picture left over after
    // the text ends, is ignored.
    endField();
}

// Only a run of exactly two letters pads: "m" gives 5 and "mm" gives 05.
int GoPictureNumberWidth(size_t count) { return count == 2 ? 2 : 0; }

void GoAppendPictureNumber(std::string& text, long long value, int width)
{
    const bool negative = value < 0;
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    const std::string digits = std::to_string(magnitude);
    if (negative) text += '-';
    const int sign = negative ? 1 : 0;
    // The width counts the sign, as printf does: -5 at width 2 stays "-5", and 7 at width 2
    // becomes "07".
    for (int i = static_cast<int>(digits.size()) + sign; i < width; ++i) text += '0';
    text += digits;
}
