// The states of the XML reader's grammar, what each byte means to it and the
// bytes it passes over. The reader walks them; a transport that must find
// where a document ends before it reads it walks the same ones, so the two
// cannot drift apart.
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

// What one byte means to the element grammar; the entity form reads "&"
// and ";" instead of the backslash.
enum class Token { Blank, Quote, Slash, Less, Equals, Greater, Backslash, Ampersand, Semicolon, Other };

inline Token Classify(char c, bool entities)
{
    switch (c) {
    case ' ': return Token::Blank;
    case '"': return Token::Quote;
    case '/': return Token::Slash;
    case '<': return Token::Less;
    case '=': return Token::Equals;
    case '>': return Token::Greater;
    case '\\': return entities ? Token::Other : Token::Backslash;
    case '&': return entities ? Token::Ampersand : Token::Other;
    case ';': return entities ? Token::Semicolon : Token::Other;
    default: return Token::Other;
    }
}

// Between an attribute's name and its value these bytes are passed over.
inline bool IsPassedOver(Token token)
{
    return token == Token::Blank || token == Token::Slash || token == Token::Other;
}

}  // namespace goxml
