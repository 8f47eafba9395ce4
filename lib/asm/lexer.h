// Splits one source line into tokens: names, numbers, string and character
// literals, and the punctuation of the language. A ';' ends the line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::assembler {

enum class TokenKind : uint8_t { Name, Number, String, Comma, Colon, Plus, Minus, LParen, RParen };

// One unit of a string literal: a Unicode code point written in the source, or
// a raw byte written as an escape (\xNN), which is emitted as it stands.
struct StringUnit {
    uint32_t value = 0;
    bool raw_byte = false;
    int column = 0;
};

struct Token {
    TokenKind kind = TokenKind::Name;
    std::string text;              // the token as written
    int64_t number = 0;            // Number (also character literals)
    std::vector<StringUnit> units; // String
    int column = 0;                // 1-based column of the first character
    size_t begin = 0;              // byte offsets of the token in the line
    size_t end = 0;
};

struct LexError {
    int column = 0;
    std::string message;
};

struct LexedLine {
    std::vector<Token> tokens;
    std::vector<LexError> errors;
};

LexedLine lex_line(std::string_view line);

// A name as the assembler compares mnemonics and directives: upper case.
std::string to_upper(std::string_view text);

} // namespace orv::assembler
