// The states of the XML reader's grammar and the bytes it passes over. The
// reader walks them; a transport that must find where a document ends
// before it reads it walks the same ones, so the two cannot drift apart.
#pragma once

namespace goxml {

// The states of the declaration "<?xml name="value" ...?>"; the number of a
// state is part of the log line of an unexpected byte.
enum DeclarationState {
    DECL_WAIT_FOR_LT = 0,
    DECL_AFTER_LT = 1,
    DECL_NAME = 2,  // after "<?": the name is passed over
    DECL_IN_TAG = 3,
    DECL_AFTER_QUESTION = 4,  // the closing "?"
    DECL_ATTR_NAME = 5,
    DECL_AFTER_ATTR_NAME = 6,
    DECL_AFTER_EQ = 7,
    DECL_ATTR_VALUE = 8,
};

enum ElementState {
    WAIT_FOR_TAG_BEGIN,
    AFTER_LT,
    TAG_NAME,
    IN_TAG,
    ATTR_NAME,
    AFTER_ATTR_NAME,
    AFTER_EQ,
    ATTR_VALUE,
};

// Line ends and TABs are passed over everywhere but after a backslash.
inline bool IsSkipped(char c) { return c == '\t' || c == '\n' || c == '\r'; }

}  // namespace goxml
