/*
 * Helpers on zero-terminated buffers: a heap copy and in-place trimming of spaces. Leading spaces
 * are removed by shifting the rest of the text down.
 */
#include "ZiVir/rtl/text/GoTrim.h"

#include <cstring>

char* GoStrDup(const char* text)
{
    if (!text) return nullptr;
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

char* GoTrimLeadingBlanks(char* text)
{
    if (!text) return text;
    size_t blanks = 0;
    while (text[blanks] == ' ') ++blanks;
    if (blanks > 0) std::memmove(text, text + blanks, std::strlen(text + blanks) + 1);
    return text;
}

char* GoTrimTrailingBlanks(char* text)
{
    if (!text) return text;
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') --length;
    // An all-blank text also lands here and becomes empty.
    text[length] = '\0';
    return text;
}

// Trailing blanks go first, so the later shift moves only the kept text.
char* GoTrim(char* text) { return GoTrimLeadingBlanks(GoTrimTrailingBlanks(text)); }
