// The lexer: source text to tokens. Columns count characters (UTF-8 code points);
// a backslash at the end of a line joins the next line to it.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "lib/cc/token.h"
#include "lib/util/gbk.h"

namespace orv::cc {
namespace {

// Punctuators that are not operators of the table.
constexpr std::string_view kPunctuation[] = {"...", "->", "++", "--", "##", "[", "]", "(", ")",
                                             "{",   "}",  ".",  "?",  ":",  ";", "=", ",", "#"};

struct Punctuator {
    std::string_view spelling;
    Op op = Op::None;
    bool compound = false;
};

// Every operator and punctuator, longest first so that "<<=" is not read as "<<".
const std::vector<Punctuator>& punctuators() {
    // The list is built once, on the first call, and then shared by every lexer.
    static const std::vector<Punctuator> list = [] {
        std::vector<Punctuator> all;
        auto add = [&](std::string_view spelling, Op op, bool compound) {
            // Empty spellings are skipped, and so are spellings already present, which keeps the
            // first row's meaning.
            if (spelling.empty()) return;
            // A spelling belongs to its first row: "-" to the binary operator.
            for (const Punctuator& p : all)
                if (p.spelling == spelling) return;
            all.push_back({spelling, op, compound});
        };
        // Row 0 of the operator table is skipped; each row adds its spelling and then its
        // assignment spelling, the latter marked as compound.
        for (size_t k = 1; k < std::size(kOperators); ++k) {
            const Op op = static_cast<Op>(k);
            add(kOperators[k].spelling, op, false);
            add(kOperators[k].assignment, op, true);
        }
        for (std::string_view s : kPunctuation) add(s, Op::None, false);
        // Sorting by length alone, with a stable sort, puts "<<=" (3) before "<<" (2) before "<"
        // (1), while rows of equal length keep their table order.
        std::stable_sort(all.begin(), all.end(), [](const Punctuator& a, const Punctuator& b) {
            return a.spelling.size() > b.spelling.size();
        });
        return all;
    }();
    return list;
}

class Lexer {
public:
    Lexer(const std::string& text, int file, Diagnostics& diagnostics)
        : text_(text), file_(file), diag_(diagnostics) {}

    // Whitespace and comments only set the line_start and space_before flags for the next token;
    // each token takes these flags and then clears them. The output always ends with an End token,
    // even after errors.
    Tokens run() {
        Tokens out;
        bool line_start = true, space = false;
        for (;;) {
            splice();
            if (at_end()) break;
            const char c = text_[i_];
            // A newline clears the space flag: the first token on a line is marked as line_start
            // rather than as following a space.
            if (c == '\n') {
                advance();
                line_start = true;
                space = false;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                advance();
                space = true;
                continue;
            }
            if (c == '/' && peek(1) == '/') {
                while (!at_end() && text_[i_] != '\n') advance();
                space = true;
                continue;
            }
            if (c == '/' && peek(1) == '*') {
                const SourcePos start = pos();
                advance();
                advance();
                bool closed = false;
                while (!at_end()) {
                    if (text_[i_] == '*' && peek(1) == '/') {
                        advance();
                        advance();
                        closed = true;
                        break;
                    }
                    // A block comment that spans lines makes the token after it count as the start
                    // of a line.
                    if (text_[i_] == '\n') line_start = true;
                    advance();
                }
                // The error points at the comment's opening; the rest of the file has already been
                // consumed.
                if (!closed) diag_.error(start, "unterminated comment");
                space = true;
                continue;
            }
            Token t;
            t.pos = pos();
            t.line_start = line_start;
            t.space_before = space;
            line_start = false;
            space = false;
            const size_t begin = i_;
            // Identifiers are ASCII only; a non-ASCII byte falls through to the punctuator search
            // and is reported as a stray character.
            if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                while (!at_end() &&
                       (std::isalnum(static_cast<unsigned char>(text_[i_])) || text_[i_] == '_'))
                    advance();
                t.kind = TokenKind::Identifier;
                t.text = text_.substr(begin, i_ - begin);
            } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                       (c == '.' && std::isdigit(static_cast<unsigned char>(peek(1))))) {
                number(t);
            } else if (c == '\'' || c == '"') {
                literal(t, c);
            } else {
                bool found = false;
                // The first match is the longest one, because of the ordering in punctuators().
                for (const Punctuator& p : punctuators()) {
                    if (text_.compare(i_, p.spelling.size(), p.spelling) == 0) {
                        for (size_t k = 0; k < p.spelling.size(); ++k) advance();
                        t.kind = TokenKind::Punct;
                        t.text = std::string(p.spelling);
                        t.op = p.op;
                        t.compound = p.compound;
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    diag_.error(t.pos,
                                std::string("stray character '") + char_at() + "' in the program");
                    // skip_char() consumes a whole UTF-8 sequence, so each stray character is
                    // reported once.
                    skip_char();
                    continue;
                }
            }
            out.push_back(std::move(t));
        }
        // The End token sits at the final position and counts as starting a line.
        Token end;
        end.kind = TokenKind::End;
        end.pos = pos();
        end.line_start = true;
        out.push_back(end);
        return out;
    }

private:
    bool at_end() const { return i_ >= text_.size(); }
    char peek(size_t k) const { return i_ + k < text_.size() ? text_[i_ + k] : '\0'; }
    SourcePos pos() const { return {file_, line_, column_}; }

    // Skips backslash-newline pairs at the current position.
    void splice() {
        // A backslash followed by an optional '\r' and then '\n' is removed; a backslash followed
        // by anything else stops the loop and stays in the text.
        while (i_ < text_.size() && text_[i_] == '\\') {
            size_t k = i_ + 1;
            if (k < text_.size() && text_[k] == '\r') ++k;
            if (k < text_.size() && text_[k] == '\n') {
                i_ = k + 1;
                ++line_;
                column_ = 1;
            } else {
                break;
            }
        }
    }
    // Only bytes that are not UTF-8 continuation bytes advance the column, so "é", two bytes,
    // moves it by 1. The splice afterwards means callers never see a backslash-newline pair.
    void advance() {
        if (text_[i_] == '\n') {
            ++line_;
            column_ = 1;
        } else if ((static_cast<unsigned char>(text_[i_]) & 0xC0) != 0x80) {
            ++column_;
        }
        ++i_;
        splice();
    }
    // Returns the current byte together with its continuation bytes, so a message quotes whole
    // characters.
    std::string char_at() const {
        size_t k = i_ + 1;
        while (k < text_.size() && (static_cast<unsigned char>(text_[k]) & 0xC0) == 0x80) ++k;
        return text_.substr(i_, k - i_);
    }
    // Continuation bytes are skipped through i_ directly, leaving the column as advance() set it.
    void skip_char() {
        advance();
        while (!at_end() && (static_cast<unsigned char>(text_[i_]) & 0xC0) == 0x80) ++i_;
    }

    // Reads one UTF-8 code point; false for a malformed sequence.
    bool code_point(uint32_t& cp) {
        // The lead byte sets the number of continuation bytes and their payload bits. For "é" (C3
        // A9): cp = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        const unsigned char c = static_cast<unsigned char>(text_[i_]);
        int extra = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            // An invalid lead byte is consumed so that the caller's loop still moves forward.
            advance();
            return false;
        }
        advance();
        for (int k = 0; k < extra; ++k) {
            // On a short or broken sequence, i_ is left at the offending byte, which the caller
            // then reads as a new character.
            if (at_end() || (static_cast<unsigned char>(text_[i_]) & 0xC0) != 0x80) return false;
            cp = cp << 6 | (static_cast<unsigned char>(text_[i_]) & 0x3F);
            ++i_;
        }
        return true;
    }

    // Letters, digits, '_' and '.' are taken greedily as one token and then validated, so "12ab"
    // or "1.5" yields one error rather than several tokens.
    void number(Token& t) {
        const size_t begin = i_;
        while (!at_end() && (std::isalnum(static_cast<unsigned char>(text_[i_])) ||
                             text_[i_] == '_' || text_[i_] == '.'))
            advance();
        t.kind = TokenKind::Number;
        t.text = text_.substr(begin, i_ - begin);
        std::string digits = t.text;
        // Suffixes are stripped from the right: l and L are dropped, and any u or U rejects the
        // constant. For example "10L" leaves the digits "10", while "10u" fails.
        while (!digits.empty() && (digits.back() == 'l' || digits.back() == 'L' ||
                                   digits.back() == 'u' || digits.back() == 'U')) {
            if (digits.back() == 'u' || digits.back() == 'U') {
                diag_.error(t.pos, "unsigned constants are not supported ('" + t.text +
                                       "'): the language has no 32-bit unsigned type");
                return;
            }
            digits.pop_back();
        }
        int base = 10;
        size_t k = 0;
        // A lone "0" is octal with no digits after the prefix, which is allowed and gives 0; "0x"
        // or "0b" alone fails the check below.
        if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            base = 16;
            k = 2;
        } else if (digits.size() > 1 && digits[0] == '0' &&
                   (digits[1] == 'b' || digits[1] == 'B')) {
            base = 2;
            k = 2;
        } else if (digits.size() > 1 && digits[0] == '0') {
            base = 8;
            k = 1;
        }
        // Base 8 is exempt because its prefix "0" is itself a valid constant.
        if (k == digits.size() && base != 8) {
            diag_.error(t.pos, "invalid number '" + t.text + "'");
            return;
        }
        uint64_t value = 0;
        for (; k < digits.size(); ++k) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(digits[k])));
            int d = -1;
            if (c >= '0' && c <= '9') d = c - '0';
            if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            if (d < 0 || d >= base) {
                // Hexadecimal accepts 'e' as a digit, so this message appears for the other bases
                // only: "1e5" fails at 'e', since 14 is not below 10.
                if (c == '.' || c == 'e')
                    diag_.error(t.pos, "floating-point numbers are not supported");
                else
                    diag_.error(t.pos, "invalid number '" + t.text + "'");
                return;
            }
            value = value * base + d;
            // Accumulating in 64 bits and checking after every digit catches overflow before the
            // value can wrap.
            if (value > 0xFFFFFFFFull) {
                diag_.error(t.pos, "number '" + t.text + "' does not fit in 32 bits");
                return;
            }
        }
        // Hexadecimal, octal and binary constants up to 0xFFFFFFFF are the int of the
        // same bits; a decimal one must fit in int.
        if (base == 10 && value > 0x7FFFFFFFull) {
            diag_.error(t.pos, "number '" + t.text + "' does not fit in int");
            return;
        }
        // Worked example: 0xFFFFFFFF becomes the int -1, while decimal 2147483648 is rejected
        // above. Every error path returns before this line, leaving value unset.
        t.value = static_cast<int32_t>(static_cast<uint32_t>(value));
    }

    // Reads one escape sequence after the backslash; appends its byte.
    void escape(std::string& out) {
        // Errors point at the character after the backslash.
        const SourcePos at = pos();
        if (at_end()) return;
        const char c = text_[i_];
        switch (c) {
        case 'n':
            out += '\n';
            advance();
            return;
        case 'r':
            out += '\r';
            advance();
            return;
        case 't':
            out += '\t';
            advance();
            return;
        case 'a':
            out += '\a';
            advance();
            return;
        case 'b':
            out += '\b';
            advance();
            return;
        case 'f':
            out += '\f';
            advance();
            return;
        case 'v':
            out += '\v';
            advance();
            return;
        case '\\':
        case '\'':
        case '"':
        case '?':
            out += c;
            advance();
            return;
        case 'x': {
            advance();
            int value = 0, count = 0;
            while (!at_end() && std::isxdigit(static_cast<unsigned char>(text_[i_]))) {
                const char h =
                    static_cast<char>(std::tolower(static_cast<unsigned char>(text_[i_])));
                value = value * 16 + (h <= '9' ? h - '0' : h - 'a' + 10);
                // The value is clamped at 0x100 so a long run of digits cannot overflow the int,
                // though every digit is still consumed. "\x41" gives 65; "\x141" is reported and
                // stores byte 0.
                if (value > 0xFF) value = 0x100;
                ++count;
                advance();
            }
            if (count == 0)
                diag_.error(at, "\\x without hexadecimal digits");
            else if (value > 0xFF)
                diag_.error(at, "escape value does not fit in a byte");
            out += static_cast<char>(value & 0xFF);
            return;
        }
        default:
            if (c >= '0' && c <= '7') {
                int value = 0;
                // At most three octal digits are read: "\101" gives 65, "\1234" reads 123 and
                // leaves '4' as an ordinary character, and "\400" is 256, so it is reported and
                // stores byte 0.
                for (int n = 0; n < 3 && !at_end() && text_[i_] >= '0' && text_[i_] <= '7'; ++n) {
                    value = value * 8 + (text_[i_] - '0');
                    advance();
                }
                if (value > 0xFF) diag_.error(at, "escape value does not fit in a byte");
                out += static_cast<char>(value & 0xFF);
                return;
            }
            // An unknown escape appends nothing: its character is skipped after the error is
            // reported.
            diag_.error(at, std::string("unknown escape sequence '\\") + char_at() + "'");
            skip_char();
        }
    }

    void literal(Token& t, char quote) {
        const size_t begin = i_;
        advance();
        std::string bytes;
        bool closed = false;
        // A literal ends at the newline, so an unterminated one does not swallow the following
        // lines.
        while (!at_end() && text_[i_] != '\n') {
            if (text_[i_] == quote) {
                advance();
                closed = true;
                break;
            }
            if (text_[i_] == '\\') {
                advance();
                escape(bytes);
                continue;
            }
            const SourcePos at = pos();
            uint32_t cp = 0;
            if (!code_point(cp)) {
                diag_.error(at, "malformed UTF-8 in a literal");
                continue;
            }
            if (cp < 0x80) {
                bytes += static_cast<char>(cp);
                continue;
            }
            // The converter is made only for text that needs it.
            if (!gbk_) gbk_.emplace();
            // Code points from 0x80 upward are stored as their GBK bytes, so a literal's bytes are
            // GBK, not UTF-8.
            const auto gbk = gbk_->encode(cp);
            if (!gbk) {
                diag_.error(at, "character '" + util::utf8_of(cp) + "' has no GBK code");
                continue;
            }
            bytes.append(gbk->begin(), gbk->end());
        }
        // text keeps the raw spelling, quotes and escapes included; bytes holds the decoded
        // content.
        t.text = text_.substr(begin, i_ - begin);
        if (!closed)
            diag_.error(t.pos, quote == '"' ? "unterminated string literal"
                                            : "unterminated character constant");
        if (quote == '"') {
            t.kind = TokenKind::String;
            t.bytes = bytes;
            return;
        }
        t.kind = TokenKind::Char;
        // An empty constant is reported only when it is closed, so "'" on its own draws one error
        // rather than two.
        if (bytes.empty()) {
            if (closed) diag_.error(t.pos, "empty character constant");
        } else if (bytes.size() > 1) {
            diag_.error(t.pos, "character constant holds more than one byte");
        } else {
            // The byte is zero-extended: '\xFF' gives 255. A non-ASCII character takes more than
            // one GBK byte and so fails the size check above.
            t.value = static_cast<unsigned char>(bytes[0]);
        }
    }

    const std::string& text_;
    int file_;
    Diagnostics& diag_;
    std::optional<util::GbkConverter> gbk_;
    size_t i_ = 0;
    int line_ = 1;
    int column_ = 1;
};

} // namespace

// Each call lexes one file's text with a fresh lexer, tagging every token position with `file`.
Tokens lex(const std::string& text, int file, Diagnostics& diagnostics) {
    return Lexer(text, file, diagnostics).run();
}

} // namespace orv::cc
