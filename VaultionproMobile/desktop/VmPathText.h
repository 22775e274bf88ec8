// A path's bytes and the text the toolkit shows and takes for them. A name on
// Linux is bytes and need not be UTF-8: its text shows U+FFFD for each byte
// that is not text, and that text turned back into bytes names another item
// (a look-alike whose name holds U+FFFD's own bytes, EF BF BD). So paths stay
// bytes from the list to the disk; text is made of them only to show them,
// and what can only take text (the trash, a dialog's answer, a typed field)
// takes a path only where its text comes back byte for byte.
#pragma once

#include <QString>

#include <string>

// The path as the user sees it.
QString VmPathText(const std::string& path);
// Whether the path's text turns back into the same bytes.
bool VmIsExactText(const std::string& path);
// Whether the text holds U+FFFD, which stands for bytes that are not text.
bool VmHasReplacedBytes(const QString& text);
// The bytes of a path given as text (a dialog's answer, a typed path); false
// when the text holds U+FFFD, whose bytes cannot be known.
bool VmPathOfText(const QString& text, std::string& path);
