// Tokeniser of one source line.
#include "lib/asm/lexer.h"

#include <cctype>

namespace orv::assembler {

namespace {

bool is_name_start(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '@';
}
bool is_name_char(char c) {
    return is_name_start(c) || std::isdigit(static_cast<unsigned char>(c));
}

// Returns the digit's value from 0 to 15, or -1 for any other character; number() also uses it for
// decimal and binary digits and rejects values at or above the base.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Lexer {
public:
    explicit Lexer(std::string_view line) : line_(line) {}

    // One pass from left to right: whitespace is skipped, a ';' outside a literal ends the line,
    // and each token or error is appended to result_.
    LexedLine run() {
        while (pos_ < line_.size()) {
            const char c = line_[pos_];
            if (c == ';') break;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
                continue;
            }
            const size_t start = pos_;
            if (is_name_start(c)) {
                while (pos_ < line_.size() && is_name_char(line_[pos_])) ++pos_;
                add(TokenKind::Name, start);
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                number(start);
            } else if (c == '"') {
                string_literal(start);
            } else if (c == '\'') {
                char_literal(start);
            } else {
                TokenKind kind;
                switch (c) {
                case ',': kind = TokenKind::Comma; break;
                case ':': kind = TokenKind::Colon; break;
                case '+': kind = TokenKind::Plus; break;
                case '-': kind = TokenKind::Minus; break;
                case '(': kind = TokenKind::LParen; break;
                case ')': kind = TokenKind::RParen; break;
                default:
                    // describe and skip_code_point cover every byte of a multibyte UTF-8
                    // character, so a stray non-ASCII character gives one error, not one per byte.
                    error(start, std::string("unexpected character '") + describe(start) + "'");
                    skip_code_point();
                    continue;
                }
                ++pos_;
                add(kind, start);
            }
        }
        return std::move(result_);
    }

private:
    // Columns count characters, not bytes. Offsets are asked for in increasing
    // order, so the count continues from the last one instead of restarting
    // (a data line can hold tens of thousands of tokens).
    int column(size_t offset) {
        // Moving backwards happens when an error is reported at a literal's opening quote after
        // its units have been counted further along; the count then restarts at the beginning of
        // the line.
        if (offset < counted_to_) {
            counted_to_ = 0;
            counted_column_ = 1;
        }
        for (; counted_to_ < offset && counted_to_ < line_.size(); ++counted_to_)
            if ((static_cast<unsigned char>(line_[counted_to_]) & 0xC0) != 0x80) ++counted_column_;
        return counted_column_;
    }

    std::string describe(size_t offset) const {
        size_t end = offset + 1;
        while (end < line_.size() && (static_cast<unsigned char>(line_[end]) & 0xC0) == 0x80) ++end;
        return std::string(line_.substr(offset, end - offset));
    }

    void skip_code_point() {
        ++pos_;
        while (pos_ < line_.size() && (static_cast<unsigned char>(line_[pos_]) & 0xC0) == 0x80)
            ++pos_;
    }

    // The returned reference is used immediately to set number or units; a later push_back can
    // invalidate it.
    Token& add(TokenKind kind, size_t start) {
        Token t;
        t.kind = kind;
        t.text = std::string(line_.substr(start, pos_ - start));
        t.column = column(start);
        t.begin = start;
        t.end = pos_;
        result_.tokens.push_back(std::move(t));
        return result_.tokens.back();
    }

    void error(size_t offset, std::string message) {
        result_.errors.push_back({column(offset), std::move(message)});
    }

    void number(size_t start) {
        while (pos_ < line_.size() && is_name_char(line_[pos_])) ++pos_;
        const std::string_view text = line_.substr(start, pos_ - start);
        int base = 10;
        std::string_view digits = text;
        // A prefix is recognised only when at least two characters are present, so a lone "0"
        // stays decimal; "0x" with no digits leaves digits empty, and the number is reported as
        // malformed.
        if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            digits = text.substr(2);
        } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) {
            base = 2;
            digits = text.substr(2);
        }
        uint64_t value = 0;
        bool ok = !digits.empty();
        for (char d : digits) {
            const int v = hex_digit(d);
            // hex_digit accepts letters, so the base check is what rejects "1a" in decimal or
            // "0b102" in binary.
            if (v < 0 || v >= base) {
                ok = false;
                break;
            }
            value = value * static_cast<unsigned>(base) + static_cast<unsigned>(v);
            // Checking after every digit keeps value far below the uint64_t limit; 0x10000000000
            // exceeds the 40-bit bound at its eleventh digit. The token is still added, with
            // number left at 0, whereas a malformed number adds no token.
            if (value > 0xFFFFFFFFFFull) {
                error(start, "number too large: " + std::string(text));
                add(TokenKind::Number, start);
                return;
            }
        }
        if (!ok) {
            error(start, "malformed number '" + std::string(text) + "'");
            return;
        }
        add(TokenKind::Number, start).number = static_cast<int64_t>(value);
    }

    // Decodes one UTF-8 code point at pos_; false on a malformed sequence.
    bool code_point(uint32_t& out) {
        // The lead byte sets how many continuation bytes follow (0 to 3) and supplies the top bits
        // of the code point.
        const auto b0 = static_cast<unsigned char>(line_[pos_]);
        int extra;
        uint32_t cp;
        if (b0 < 0x80) {
            extra = 0;
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            extra = 1;
            cp = b0 & 0x1Fu;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2;
            cp = b0 & 0x0Fu;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3;
            cp = b0 & 0x07u;
        } else {
            ++pos_;
            return false;
        }
        // A sequence cut off by the end of the line, or a bad continuation byte, advances only one
        // byte, so the next byte is examined again as a possible start of a character.
        if (pos_ + static_cast<size_t>(extra) >= line_.size() && extra > 0) {
            ++pos_;
            return false;
        }
        for (int i = 1; i <= extra; ++i) {
            const auto b = static_cast<unsigned char>(line_[pos_ + static_cast<size_t>(i)]);
            if ((b & 0xC0) != 0x80) {
                ++pos_;
                return false;
            }
            cp = (cp << 6) | (b & 0x3Fu);
        }
        static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        pos_ += static_cast<size_t>(extra) + 1;
        // Overlong forms (C0 80 decodes to 0, below the two-byte minimum of 0x80), values above
        // 0x10FFFF and surrogates are rejected after the whole sequence has been consumed.
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out = cp;
        return true;
    }

    // Reads one character of a string or character literal, escapes included.
    // Returns false at the end of the line or on the closing quote (not consumed).
    bool literal_unit(char quote, StringUnit& unit, bool& bad) {
        bad = false;
        // If the quote is missing, pos_ stops at the end of the line, and the caller uses that to
        // report an unterminated literal.
        if (pos_ >= line_.size() || line_[pos_] == quote) return false;
        const size_t start = pos_;
        unit.column = column(start);
        unit.raw_byte = false;
        if (line_[pos_] != '\\') {
            if (!code_point(unit.value)) {
                error(start, "invalid UTF-8 in literal");
                bad = true;
            }
            // A malformed unit still returns true with bad set, so the caller keeps reading up to
            // the closing quote and reports all errors in the literal.
            return true;
        }
        ++pos_;
        if (pos_ >= line_.size()) {
            error(start, "escape at end of line");
            bad = true;
            return true;
        }
        const char e = line_[pos_++];
        switch (e) {
        case 'n': unit.value = '\n'; break;
        case 't': unit.value = '\t'; break;
        case 'r': unit.value = '\r'; break;
        case '0': unit.value = 0; break;
        case '\\': unit.value = '\\'; break;
        case '"': unit.value = '"'; break;
        case '\'': unit.value = '\''; break;
        case 'x': {
            // Both digits are checked before anything is consumed; with "\x4" followed by the
            // quote, nothing after the x is consumed, and the 4 is read next as an ordinary unit.
            const int hi = pos_ < line_.size() ? hex_digit(line_[pos_]) : -1;
            const int lo = pos_ + 1 < line_.size() ? hex_digit(line_[pos_ + 1]) : -1;
            if (hi < 0 || lo < 0) {
                error(start, "\\x needs two hex digits");
                bad = true;
                return true;
            }
            pos_ += 2;
            unit.value = static_cast<uint32_t>(hi * 16 + lo);
            // raw_byte marks a value that is a byte, not a code point, so 0x80 to 0xFF are later
            // emitted as single bytes and not UTF-8 encoded.
            unit.raw_byte = true;
            break;
        }
        // The unknown escape character has already been consumed, so reading continues after it.
        default: error(start, std::string("unknown escape '\\") + e + "'"); bad = true;
        }
        return true;
    }

    void string_literal(size_t start) {
        ++pos_;
        std::vector<StringUnit> units;
        StringUnit unit;
        bool bad = false, any_bad = false;
        while (literal_unit('"', unit, bad)) {
            if (bad)
                any_bad = true;
            else
                units.push_back(unit);
        }
        if (pos_ >= line_.size()) {
            error(start, "missing closing quote");
            return;
        }
        // The closing quote is consumed even when units were bad, so the rest of the line is still
        // lexed normally; only the String token is left out.
        ++pos_;
        if (any_bad) return;
        add(TokenKind::String, start).units = std::move(units);
    }

    void char_literal(size_t start) {
        ++pos_;
        StringUnit unit;
        bool bad = false;
        // In 'ab' the second character is not the quote, and in '' there is no unit at all; either
        // way the literal is skipped up to the next quote, if there is one.
        if (!literal_unit('\'', unit, bad) || pos_ >= line_.size() || line_[pos_] != '\'') {
            while (pos_ < line_.size() && line_[pos_] != '\'') ++pos_;
            if (pos_ < line_.size()) ++pos_;
            // When the unit itself was bad its error has already been recorded, so no second
            // message is added.
            if (!bad) error(start, "a character literal holds exactly one character");
            return;
        }
        ++pos_;
        if (bad) return;
        // Source characters above 0x7F are refused, but '\xFF' yields 255 because raw bytes are
        // allowed.
        if (!unit.raw_byte && unit.value > 0x7F) {
            error(start, "a character literal must be ASCII or a \\x escape");
            return;
        }
        add(TokenKind::Number, start).number = unit.value;
    }

    std::string_view line_;
    size_t pos_ = 0;
    size_t counted_to_ = 0;
    int counted_column_ = 1;
    LexedLine result_;
};

} // namespace

// A new Lexer per line, so column bookkeeping never carries over from one line to the next.
LexedLine lex_line(std::string_view line) { return Lexer(line).run(); }

std::string to_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace orv::assembler
