// Small functions on zero-terminated text: copy and blank trimming. Only the
// blank (0x20) counts, not tabs.
#pragma once

// A new copy allocated with new[] (the caller frees it with delete[]), or
// null for null.
char* GoStrDup(const char* text);

// Each changes the text in place and returns it; null stays null.
char* GoTrimLeadingBlanks(char* text);
char* GoTrimTrailingBlanks(char* text);
char* GoTrim(char* text);
