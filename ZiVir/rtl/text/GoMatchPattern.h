// A pattern match with optional wildcards: a "%" at the start and a "%" at the
// end of the pattern stand for any text before and after it.
#pragma once

// Without wildcards the text must equal the pattern; with both, contain it;
// with only the trailing one, begin with it; with only the leading one, the
// first occurrence of the pattern must end at the text's end. Unless
// caseSensitive, ASCII letters compare ignoring case. False for a null text
// or pattern.
bool GoMatchPattern(const char* text, const char* pattern, bool caseSensitive);
