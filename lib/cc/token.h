// Tokens of the C source, as the lexer makes them and the preprocessor passes
// them on to the parser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/cc/diagnostics.h"
#include "lib/cc/operators.h"

namespace orv::cc {

enum class TokenKind : uint8_t {
    Identifier,
    Number, // integer constant; value in `value`
    Char,   // character constant; value in `value`
    String, // string literal; its GBK bytes in `bytes`
    Punct,  // operator or punctuation; spelled in `text`, the operator in `op`
    End,
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text; // as written (for strings and characters: the whole literal)
    int64_t value = 0;
    std::string bytes;     // String: the bytes it stores, without the terminator
    Op op = Op::None;      // Punct: the operator it spells, or the one its "op=" applies
    bool compound = false; // Punct: a compound assignment "op="
    SourcePos pos;
    bool line_start = false;   // first token of its line
    bool space_before = false; // white space precedes it
    bool no_expand = false;    // a macro name met inside its own expansion

    bool is(const char* punct) const { return kind == TokenKind::Punct && text == punct; }
    bool is(Op o) const { return kind == TokenKind::Punct && op == o && !compound; }
    // The operator of the table the token spells; None for any other token and for "op=".
    Op spelled_operator() const { return kind == TokenKind::Punct && !compound ? op : Op::None; }
    bool is_identifier(const char* name) const {
        return kind == TokenKind::Identifier && text == name;
    }
};

using Tokens = std::vector<Token>;

// Splits a source file into tokens. Character and string literals are converted
// to GBK; errors (a character GBK lacks, an unterminated literal, a stray
// character) go to `diagnostics`. The last token is End.
Tokens lex(const std::string& text, int file, Diagnostics& diagnostics);

} // namespace orv::cc
