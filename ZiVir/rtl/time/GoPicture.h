// The reading rules shared by the date and time pictures.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Splits a picture into fields and literal characters: a run of one field
// letter is one field (letter and count); every other character is a literal.
void GoWalkPicture(const char* picture, bool (*isFieldLetter)(char),
                   const std::function<void(char letter, size_t count)>& onField,
                   const std::function<void(char literal)>& onLiteral);

// Walks picture and text together, one text character per step. fieldOf maps
// a picture letter to its field (0 for a separator). A field letter takes the
// next text character into its field; a separator that the text repeats ends
// the pending field, one it does not is compared again with the next text
// character, the skipped one growing the pending field. Each ended field is
// handed to onField with the characters taken for it.
void GoParsePicture(const char* text, const char* picture, char (*fieldOf)(char),
                    const std::function<void(char field, const std::string& value)>& onField);

// The width a run of count letters of a number field pads to: one letter
// without leading zeros, two with, three or more without.
int GoPictureNumberWidth(size_t count);

// Appends the value in decimal, padded with zeros to width digits after a
// minus sign ("%0*ld"); width 0 pads nothing.
void GoAppendPictureNumber(std::string& text, long long value, int width);
