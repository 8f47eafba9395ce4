// Two passes over the preprocessed lines. The size of every statement follows
// from its form alone, so the first pass places statements and labels; the
// second evaluates operands (labels and .equ names may be used before they are
// defined), checks their ranges and writes the bytes.
#include "lib/asm/assembler.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include "lib/asm/lexer.h"
#include "lib/asm/mnemonics.h"
#include "lib/asm/suggest.h"
#include "lib/util/gbk.h"
#include "vm/loader.h"
#include "vm/machine.h"
#include "vm/memory_map.h"

namespace orv::assembler {

namespace {

// The header's bytes after the magic, which .header fills.
constexpr size_t kHeaderFreeBytes = HEADER_SIZE - sizeof ORV_MAGIC;
// Code addresses are 24 bits wide, so no program is larger; the bound also keeps
// memory in check when macros multiply a few lines into many bytes.
constexpr uint32_t kMaxImageSize = 0x1000000;
// Errors of a run that get a "did you mean" hint; a search compares the name with
// every known one, so a file full of misspelt names does not get one for each.
constexpr int kMaxHints = 100;

// The directives, as the language spells them, for "did you mean" hints.
const std::vector<std::string_view> kDirectives = {
    ".equ", ".space", ".byte", ".word", ".dword", ".header", ".include", ".macro", ".endm", "SYS"};

// One operand between commas. It is either a string literal, whose bytes are already converted to
// GBK, or a token expression that the second pass evaluates. The column marks where the operand
// starts and is used for error messages.
struct Operand {
    int column = 0;
    bool is_string = false;
    std::vector<uint8_t> bytes;    // a string's bytes (GBK, no terminator)
    std::vector<Token> expression; // otherwise
};

// Equ and Space statements never join statements_. They are kept in equs_ and spaces_, so they
// take no room in the image.
enum class StatementKind { Instruction, Sys, Byte, Word, Dword, Header, Equ, Space };

// The offset is set by place(), starting at CODE_START. The size is set by check_shape(), and only
// from the statement's form. When valid is false, check_shape() rejected the statement. It still
// takes up its size, so later offsets stay the same, but encode() writes none of its bytes.
struct Statement {
    const SourceLine* source = nullptr;
    StatementKind kind = StatementKind::Instruction;
    InstructionName instruction;
    int column = 0;
    std::vector<Operand> operands;
    uint32_t offset = 0;
    uint32_t size = 0;
    bool valid = true;
};

// An inclusive range of accepted values. The name is printed in out-of-range messages.
struct Range {
    int64_t low;
    int64_t high;
    const char* name;
};

constexpr Range kU8{0, 0xFF, "u8"};
constexpr Range kS16{-0x8000, 0x7FFF, "s16"};
constexpr Range kU16{0, 0xFFFF, "u16"};
constexpr Range kU24{0, 0xFFFFFF, "u24"};
// The range accepts negative values down to -2^31, so a signed 32-bit value is also accepted.
// put() writes it as two's complement; for example, -1 becomes FF FF FF FF.
constexpr Range kU32{-0x80000000LL, 0xFFFFFFFFLL, "u32"};
// Data bytes may be written signed or unsigned. For example, -1 and 0xFF both store the byte FF.
constexpr Range kDataByte{-0x80, 0xFF, "byte"};
constexpr Range kDataWord{-0x8000, 0xFFFF, "word"};

// One shared namespace for labels, .equ names and .space names. The state drives the lazy,
// cycle-checked evaluation of .equ names. Labels and placed .space names are Done as soon as they
// get their address.
struct Symbol {
    bool is_label = false;
    bool is_space = false; // an address handed out by .space, set while placing
    int64_t value = 0;
    const Statement* definition = nullptr; // the .equ or .space statement
    enum class State { Pending, Evaluating, Done, Failed } state = State::Pending;
    const SourceLine* source = nullptr;
};

// Prints the sign and then the magnitude in hex. For example, -255 gives "-0xFF" and 4096 gives
// "0x1000".
std::string hex(int64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s0x%llX", v < 0 ? "-" : "",
                  static_cast<unsigned long long>(v < 0 ? -v : v));
    return buf;
}

// Holds the state of a single assembly. run() must come before listing(), which reads the offsets
// and sizes that run() stored in statements_.
class Assembler {
public:
    // The hint candidates are instructions, directives and macro names. The macro names are held
    // as string_views into macro_names, so that vector must outlive any run() that may produce a
    // hint.
    Assembler(util::GbkConverter& gbk, const std::vector<std::string>& macro_names) : gbk_(gbk) {
        statement_names_ = instruction_names();
        statement_names_.insert(statement_names_.end(), kDirectives.begin(), kDirectives.end());
        for (const auto& name : macro_names) statement_names_.push_back(name);
    }

    // Parses every line first, then places everything, then encodes. Errors from parsing do not
    // stop the later passes, so one run reports as many errors as it can. Only a program too large
    // to place stops early.
    void run(const std::vector<SourceLine>& lines, AssemblyResult& result) {
        result_ = &result;
        for (const auto& line : lines) parse_line(line);
        if (!place()) return;
        // The image starts as a zeroed header holding the magic. encode() grows the image up to
        // the end of each statement.
        image_.assign(HEADER_SIZE, 0);
        std::copy(std::begin(ORV_MAGIC), std::end(ORV_MAGIC), image_.begin());
        for (auto& statement : statements_) encode(*statement);
        // The errors list also holds the preprocessor's errors, so an error from any stage leaves
        // result.image empty.
        if (!result.errors.empty()) return;
        result.image = std::move(image_);
        // Their addresses as place() gave them (a label at the very end has no statement).
        for (const auto& target : label_targets_) {
            const std::string& name = target.first.name;
            result.labels.push_back({name, static_cast<uint32_t>(symbols_.at(name).value), true});
        }
        // .space names are reported with the label list too; false marks them as data addresses
        // rather than code labels.
        for (const auto& space : spaces_) {
            const std::string& name = space->operands[0].expression[0].text;
            result.labels.push_back({name, static_cast<uint32_t>(symbols_.at(name).value), false});
        }
    }

    // Gives one entry per source line. A line without a statement (a comment, a bare label, .equ
    // or .space) gets the offset where the previous statement ended and no bytes. A line with a
    // statement gets that statement's offset and size.
    std::vector<ListingEntry> listing(const std::vector<SourceLine>& lines) const {
        std::vector<ListingEntry> entries;
        std::map<const SourceLine*, const Statement*> by_line;
        // parse_line() makes at most one statement per line, so each line maps to a single
        // statement.
        for (const auto& s : statements_) by_line[s->source] = s.get();
        uint32_t offset = CODE_START;
        for (const auto& line : lines) {
            ListingEntry entry;
            entry.offset = offset;
            entry.file = line.file;
            entry.line = line.line;
            entry.source = line.text;
            // Lines that come from a macro expansion point to where the macro was used rather than
            // to the macro body.
            entry.origin_file = line.use_line > 0 ? line.use_file : line.file;
            entry.origin_line = line.use_line > 0 ? line.use_line : line.line;
            entry.origin_column = line.use_column;
            const auto it = by_line.find(&line);
            if (it != by_line.end()) {
                const Statement& s = *it->second;
                entry.offset = s.offset;
                entry.size = s.size;
                entry.instruction =
                    s.kind == StatementKind::Instruction || s.kind == StatementKind::Sys;
                // Outside macro expansions, the column is the one where the instruction or
                // directive word starts.
                if (line.use_line == 0) entry.origin_column = s.column;
                // The running offset moves on past this statement, so the following statementless
                // lines show where the next bytes go.
                offset = entry.offset + entry.size;
            }
            entries.push_back(std::move(entry));
        }
        return entries;
    }

private:
    // The line's context text, which the preprocessor gives to each line, is appended to every
    // message.
    void error(const SourceLine& line, int column, const std::string& message) {
        result_->errors.push_back({line.file, line.line, column, message + line.context});
    }

    // Counts searches rather than hits. After kMaxHints searches, it returns an empty string, and
    // the message simply ends without a hint.
    std::string hint(std::string_view typed, const std::vector<std::string_view>& candidates) {
        if (hints_ >= kMaxHints) return {};
        ++hints_;
        return did_you_mean(typed, candidates);
    }

    // ---- first pass: statements, sizes, labels ----

    void parse_line(const SourceLine& line) {
        // A line with lexer errors yields nothing. Any labels already pending stay pending.
        const LexedLine lexed = lex_line(line.text);
        for (const auto& e : lexed.errors) error(line, e.column, e.message);
        if (!lexed.errors.empty()) return;
        const auto& tokens = lexed.tokens;
        size_t i = 0;
        // Takes every leading "name:" pair, so "a: b: NOP" gives both a and b the address of the
        // NOP. The labels wait in pending_labels_ until a statement attaches them, even one on a
        // later line.
        while (i + 1 < tokens.size() && tokens[i].kind == TokenKind::Name &&
               tokens[i + 1].kind == TokenKind::Colon) {
            pending_labels_.push_back({tokens[i].text, tokens[i].column, &line});
            i += 2;
        }
        // A line with only labels leaves them pending for the next statement.
        if (i == tokens.size()) return;
        const Token& head = tokens[i];
        if (head.kind != TokenKind::Name) {
            error(line, head.column, "expected an instruction or directive");
            return;
        }
        auto statement = std::make_unique<Statement>();
        statement->source = &line;
        statement->column = head.column;
        // If the operands are malformed, no statement is made. Its labels move on to the next
        // statement.
        if (!split_operands(line, tokens, i + 1, statement->operands)) return;
        // Directives and SYS match regardless of case. Instructions are looked up through
        // find_instruction with the text as written.
        const std::string keyword = to_upper(head.text);
        if (keyword == ".EQU" || keyword == ".SPACE") {
            // .equ and .space take no labels, so pending labels pass them by.
            define_equ(line, head, std::move(statement), keyword == ".SPACE");
            return;
        }
        if (keyword == ".BYTE") {
            statement->kind = StatementKind::Byte;
        } else if (keyword == ".WORD") {
            statement->kind = StatementKind::Word;
        } else if (keyword == ".DWORD") {
            statement->kind = StatementKind::Dword;
        } else if (keyword == ".HEADER") {
            statement->kind = StatementKind::Header;
        } else if (keyword == "SYS") {
            statement->kind = StatementKind::Sys;
        } else if (auto found = find_instruction(head.text)) {
            statement->instruction = *found;
        } else {
            // Some names belong to several system-function codes, so find_instruction cannot pick
            // one. Those names get advice to use SYS instead of a spelling hint.
            error(line, head.column,
                  "unknown instruction or directive '" + head.text + "'" +
                      (names_several_system_functions(head.text)
                           ? "; several system-function codes carry this name: write SYS and "
                             "the code"
                           : hint(head.text, statement_names_)));
            return;
        }
        // A statement that fails its shape check is still kept and labelled. This way its size,
        // which check_shape() has set, still moves later offsets, and labels on it still resolve.
        statement->valid = check_shape(*statement);
        attach_labels(*statement);
        statements_.push_back(std::move(statement));
    }

    struct PendingLabel {
        std::string name;
        int column;
        const SourceLine* line;
    };

    // A .header statement writes into the header, not into code, so it has no code address. Labels
    // before it move on to the next statement.
    void attach_labels(Statement& statement) {
        if (statement.kind == StatementKind::Header) return;
        for (auto& label : pending_labels_) label_targets_.push_back({label, &statement});
        pending_labels_.clear();
    }

    // Splits the tokens after the mnemonic at commas. String operands are
    // converted to GBK here, since their length decides the statement's size.
    bool split_operands(const SourceLine& line, const std::vector<Token>& tokens, size_t from,
                        std::vector<Operand>& operands) {
        // With no tokens after the mnemonic, there are no operands. That is not an error here;
        // check_shape() decides whether operands were needed.
        if (from == tokens.size()) return true;
        bool ok = true;
        Operand current;
        current.column = tokens[from].column;
        // The loop goes one step past the last token, so the end of the line closes the last
        // operand the same way a comma does. For example, "1, 2" gives the operands {1} and {2}.
        for (size_t i = from; i <= tokens.size(); ++i) {
            if (i == tokens.size() || tokens[i].kind == TokenKind::Comma) {
                const int column =
                    i < tokens.size() ? tokens[i].column : static_cast<int>(line.text.size()) + 1;
                // An empty operand before a comma, as in ", 1", or an empty line end stops the
                // split.
                if (!current.is_string && current.expression.empty()) {
                    error(line, column, "missing operand");
                    return false;
                }
                operands.push_back(std::move(current));
                current = Operand{};
                if (i + 1 < tokens.size()) current.column = tokens[i + 1].column;
                // A trailing comma, as in "1,", is reported at the comma.
                if (i + 1 == tokens.size()) {
                    error(line, column, "missing operand after ','");
                    return false;
                }
                continue;
            }
            const Token& t = tokens[i];
            if (t.kind == TokenKind::String) {
                if (current.is_string || !current.expression.empty()) {
                    error(line, t.column, "a string literal must stand alone as an operand");
                    return false;
                }
                current.is_string = true;
                // A conversion failure does not stop the split, so every unencodable character in
                // the line is reported.
                ok = convert_string(line, t, current.bytes) && ok;
            } else {
                if (current.is_string) {
                    error(line, t.column, "unexpected text after string literal");
                    return false;
                }
                current.expression.push_back(t);
            }
        }
        return ok;
    }

    // Raw-byte units (their low 8 bits) and code points below 0x80 are written as single bytes.
    // Any other character goes through the GBK converter. Each character that has no code gets its
    // own error, and conversion goes on.
    bool convert_string(const SourceLine& line, const Token& token, std::vector<uint8_t>& out) {
        bool ok = true;
        for (const auto& unit : token.units) {
            if (unit.raw_byte || unit.value < 0x80) { // ASCII is its own GBK code
                out.push_back(static_cast<uint8_t>(unit.value));
                continue;
            }
            const auto bytes = gbk_.encode(unit.value);
            if (!bytes) {
                char name[16];
                std::snprintf(name, sizeof name, "U+%04X", unit.value);
                error(line, unit.column,
                      std::string("character ") + name + " has no GB2312/GBK code");
                ok = false;
                continue;
            }
            out.insert(out.end(), bytes->begin(), bytes->end());
        }
        return ok;
    }

    // For example, a count of 2 with 3 operands found gives "expected 2 operands, found 3".
    bool expect_operands(const Statement& s, size_t count) {
        if (s.operands.size() == count) return true;
        error(*s.source, s.column,
              std::string(count == 0 ? "this instruction takes no operands"
                                     : "expected " + std::to_string(count) + " operand" +
                                           (count == 1 ? "" : "s")) +
                  ", found " + std::to_string(s.operands.size()));
        return false;
    }

    bool expect_expressions(const Statement& s) {
        for (const auto& op : s.operands)
            if (op.is_string) {
                error(*s.source, op.column, "a string literal is not allowed here");
                return false;
            }
        return true;
    }

    // Checks the number and kind of operands and sets the statement's size.
    bool check_shape(Statement& s) {
        switch (s.kind) {
        // SYS assembles to a single byte, which is the code itself.
        case StatementKind::Sys: s.size = 1; return expect_operands(s, 1) && expect_expressions(s);
        case StatementKind::Word:
        case StatementKind::Dword:
            s.size =
                static_cast<uint32_t>(s.operands.size()) * (s.kind == StatementKind::Word ? 2 : 4);
            if (s.operands.empty()) return expect_operands(s, 1);
            return expect_expressions(s);
        case StatementKind::Byte:
        case StatementKind::Header: {
            // Each number counts as one byte and each string as its GBK bytes, so "Hi", 0 is 3
            // bytes.
            const uint32_t n = data_length(s.operands, 0);
            // .header keeps size 0, because its bytes go into the header after the magic rather
            // than into code. Only the first .header is accepted.
            if (s.kind == StatementKind::Header) {
                if (n > kHeaderFreeBytes) {
                    error(*s.source, s.column,
                          ".header takes at most " + std::to_string(kHeaderFreeBytes) + " bytes");
                    return false;
                }
                if (header_statement_) {
                    error(*s.source, s.column, ".header given twice");
                    return false;
                }
                header_statement_ = true;
            } else {
                s.size = n;
            }
            if (s.operands.empty()) return expect_operands(s, 1);
            return true;
        }
        case StatementKind::Equ:
        case StatementKind::Space: return true;
        case StatementKind::Instruction: break;
        }
        s.size = 1;
        // A system-function instruction is its code byte alone and takes no operands.
        if (s.instruction.system_function) return expect_operands(s, 0);
        switch (s.instruction.format) {
        case OperandFormat::String:
            if (!expect_operands(s, 1)) return false;
            if (!s.operands[0].is_string) {
                error(*s.source, s.operands[0].column, "PUSH_STRING needs a string literal");
                return false;
            }
            // The size is the opcode, then the string's bytes, then a terminator byte. For
            // example, "AB" takes 4 bytes.
            s.size = 1 + static_cast<uint32_t>(s.operands[0].bytes.size()) + 1;
            // encode() XORs each string byte with the key and writes the key itself as the
            // terminator. A zero byte would therefore encode to the same value as the terminator.
            for (uint8_t b : s.operands[0].bytes)
                if (b == 0) {
                    error(*s.source, s.operands[0].column,
                          "the string contains a zero byte, which would end it early");
                    return false;
                }
            return true;
        case OperandFormat::InitData: {
            if (s.operands.empty()) return expect_operands(s, 1);
            if (s.operands[0].is_string) {
                error(*s.source, s.operands[0].column, "INIT_DATA needs an address first");
                return false;
            }
            const uint32_t n = data_length(s.operands, 1);
            // The size is the opcode, a 2-byte address, a 2-byte length, then the data. For
            // example, INIT_DATA addr, "AB", 7 gives n = 3 and a size of 8.
            s.size = 5 + n;
            // The length is written in 2 bytes, so 65535 bytes is the limit.
            if (n > 0xFFFF) {
                error(*s.source, s.column, "INIT_DATA holds at most 65535 bytes");
                return false;
            }
            return true;
        }
        case OperandFormat::U16U8:
            // The opcode, a 16-bit operand, then an 8-bit operand.
            s.size = 4;
            return expect_operands(s, 2) && expect_expressions(s);
        default: {
            // Other formats have a single fixed-width operand, or none when the width is 0.
            const unsigned bytes = fixed_operand_bytes(s.instruction.format);
            s.size = 1 + bytes;
            return expect_operands(s, bytes == 0 ? 0 : 1) && expect_expressions(s);
        }
        }
    }

    // Counts data bytes from the operand at index from onward. Each expression counts as one byte
    // and each string as its byte length.
    static uint32_t data_length(const std::vector<Operand>& operands, size_t from) {
        uint32_t n = 0;
        for (size_t i = from; i < operands.size(); ++i)
            n += operands[i].is_string ? static_cast<uint32_t>(operands[i].bytes.size()) : 1;
        return n;
    }

    // .equ and .space: a name and a value (the size, for .space).
    void define_equ(const SourceLine& line, const Token& head, std::unique_ptr<Statement> statement,
                    bool space) {
        // ".equ NAME value" and ".equ NAME, value" are both accepted.
        auto& ops = statement->operands;
        // Without a comma, ".equ N 5" arrives as one operand [N 5]. The leading name is split off,
        // giving the operands [N] and [5]. ".equ N" alone has a single token and fails the check
        // below.
        if (ops.size() == 1 && !ops[0].is_string && ops[0].expression.size() >= 2 &&
            ops[0].expression[0].kind == TokenKind::Name) {
            Operand value;
            value.expression.assign(ops[0].expression.begin() + 1, ops[0].expression.end());
            value.column = value.expression[0].column;
            ops[0].expression.resize(1);
            ops.push_back(std::move(value));
        }
        if (ops.size() != 2 || ops[0].is_string || ops[0].expression.size() != 1 ||
            ops[0].expression[0].kind != TokenKind::Name || ops[1].is_string) {
            error(line, head.column,
                  space ? ".space needs a name and a size" : ".equ needs a name and a value");
            return;
        }
        statement->kind = space ? StatementKind::Space : StatementKind::Equ;
        const std::string& name = ops[0].expression[0].text;
        // On a clash, the first definition stays and this statement is dropped.
        if (!define_symbol(name, line, ops[0].column)) return;
        Symbol& symbol = symbols_[name];
        symbol.definition = statement.get();
        symbol.source = &line;
        symbol.is_space = space;
        (space ? spaces_ : equs_).push_back(std::move(statement));
    }

    // The first definition of a name wins. A later one is reported with the file and line of the
    // first. A new entry starts Pending with only its source set.
    bool define_symbol(const std::string& name, const SourceLine& line, int column) {
        const auto it = symbols_.find(name);
        if (it != symbols_.end()) {
            error(line, column,
                  "'" + name + "' is already defined at " + it->second.source->file + ":" +
                      std::to_string(it->second.source->line));
            return false;
        }
        symbols_[name].source = &line;
        return true;
    }

    // Gives every statement its offset and every label its address, hands out the
    // .space addresses and evaluates the .equ names. False when the program is
    // too large to place.
    bool place() {
        // Labels at the end of the source name the offset after the last statement.
        Statement end_marker;
        // Labels still pending after the last line take the offset right after the last statement,
        // through the local end marker.
        for (auto& label : pending_labels_) label_targets_.push_back({label, &end_marker});
        pending_labels_.clear();
        uint32_t offset = CODE_START;
        for (auto& s : statements_) {
            s->offset = offset;
            // Comparing against kMaxImageSize - offset avoids the overflow that offset + size
            // could cause. For example, offset 0xFFFFF0 with size 0x20 fails, because 0x20 > 0x10.
            if (s->size > kMaxImageSize - offset) {
                error(*s->source, s->column,
                      "the program grows past " + std::to_string(kMaxImageSize >> 20) +
                          " MiB here, more than code addresses reach");
                return false;
            }
            offset += s->size;
        }
        end_marker.offset = offset;
        // Labels enter symbols_ only after every .equ and .space was defined during parsing. Any
        // clash with one of those names is therefore reported at the label.
        for (const auto& [label, statement] : label_targets_) {
            if (!define_symbol(label.name, *label.line, label.column)) continue;
            Symbol& symbol = symbols_[label.name];
            symbol.is_label = true;
            symbol.value = statement->offset;
            symbol.state = Symbol::State::Done;
        }
        // .space addresses come first, so .equ values may use them. An .equ needed by a .space
        // size is evaluated on demand during reserve_spaces().
        reserve_spaces();
        // Every .equ is evaluated, even an unused one, so errors in its value are reported. Names
        // already evaluated return at once.
        for (const auto& equ : equs_) evaluate_equ(equ->operands[0].expression[0].text);
        return true;
    }

    // Hands out data-area addresses to the .space names in source order, each
    // right after the one before. A size may use labels, .equ names and earlier
    // .space names; a later .space name has no address yet at that point.
    void reserve_spaces() {
        // For example, ".space A, 4" followed by ".space B, 2" gives A = DATA_AREA and B =
        // DATA_AREA + 4.
        uint32_t next = DATA_AREA;
        constexpr uint32_t kEnd = uint32_t{DATA_AREA} + DATA_AREA_SIZE;
        for (const auto& space : spaces_) {
            const std::string& name = space->operands[0].expression[0].text;
            Symbol& symbol = symbols_[name];
            // The name has its address before its size is evaluated, so the size expression may
            // use the name itself.
            symbol.value = next;
            symbol.state = Symbol::State::Done;
            const auto size = evaluate(*space, space->operands[1]);
            // When the size cannot be evaluated, the name keeps its address and the next .space
            // starts at the same place.
            if (!size) continue;
            if (*size < 1 || *size > DATA_AREA_SIZE) {
                error(*space->source, space->operands[1].column,
                      "the size of '" + name + "' is " + std::to_string(*size) +
                          "; a .space reserves 1 to " + std::to_string(DATA_AREA_SIZE) + " bytes");
                continue;
            }
            // next never passes kEnd, so kEnd - next cannot wrap. A Failed name then yields no
            // value at its uses, and no further message.
            if (*size > kEnd - next) {
                error(*space->source, space->column,
                      "the data area is full: '" + name + "' needs " + std::to_string(*size) +
                          " bytes from " + hex(next) + ", but the data area ends at " +
                          hex(kEnd - 1));
                symbol.state = Symbol::State::Failed;
                continue;
            }
            next += static_cast<uint32_t>(*size);
        }
    }

    // ---- second pass: values and bytes ----

    // The value of a .equ name; errors are reported once, at its definition.
    std::optional<int64_t> evaluate_equ(const std::string& name) {
        Symbol& symbol = symbols_[name];
        if (symbol.is_space) {
            // Placed by reserve_spaces(); still pending only while an earlier size is
            // evaluated.
            if (symbol.state == Symbol::State::Done) return symbol.value;
            return std::nullopt;
        }
        switch (symbol.state) {
        case Symbol::State::Done: return symbol.value;
        case Symbol::State::Failed: return std::nullopt;
        case Symbol::State::Evaluating:
            error(*symbol.source, symbol.definition->operands[0].column,
                  "'" + name + "' is defined in terms of itself");
            symbol.state = Symbol::State::Failed;
            return std::nullopt;
        case Symbol::State::Pending: break;
        }
        symbol.state = Symbol::State::Evaluating;
        const auto value = evaluate(*symbol.definition, symbol.definition->operands[1]);
        // A cycle found deeper down may already have marked this name Failed. That result must
        // stand.
        if (symbol.state == Symbol::State::Failed) return std::nullopt;
        symbol.state = value ? Symbol::State::Done : Symbol::State::Failed;
        if (value) symbol.value = *value;
        return value;
    }

    // A recursive-descent parser for expressions. A sum is a unary with more '+' or '-' unaries; a
    // unary is '-' or '+' before a unary, or a primary; a primary is a number, a name or a
    // parenthesised sum. Evaluation runs left to right, so "10 - 3 - 2" gives 5.
    class ExpressionParser {
    public:
        ExpressionParser(Assembler& owner, const Statement& s, const std::vector<Token>& tokens)
            : owner_(owner), s_(s), tokens_(tokens) {}

        // Tokens left after a complete sum are an error. For example, "5 6" reports "unexpected
        // '6'".
        std::optional<int64_t> parse() {
            auto value = sum();
            if (value && pos_ < tokens_.size()) {
                fail(tokens_[pos_].column, "unexpected '" + tokens_[pos_].text + "'");
                return std::nullopt;
            }
            return value;
        }

    private:
        std::optional<int64_t> sum() {
            auto value = unary();
            while (
                value && pos_ < tokens_.size() &&
                (tokens_[pos_].kind == TokenKind::Plus || tokens_[pos_].kind == TokenKind::Minus)) {
                const bool plus = tokens_[pos_++].kind == TokenKind::Plus;
                const auto rhs = unary();
                if (!rhs) return std::nullopt;
                value = plus ? *value + *rhs : *value - *rhs;
                // Each partial sum must stay within ±2^48, which keeps later additions far from
                // int64 overflow.
                if (*value > kLimit || *value < -kLimit) {
                    fail(tokens_[pos_ - 1].column, "value too large");
                    return std::nullopt;
                }
            }
            return value;
        }

        std::optional<int64_t> unary() {
            if (pos_ < tokens_.size() && tokens_[pos_].kind == TokenKind::Minus) {
                ++pos_;
                const auto v = unary();
                return v ? std::optional<int64_t>(-*v) : std::nullopt;
            }
            if (pos_ < tokens_.size() && tokens_[pos_].kind == TokenKind::Plus) {
                ++pos_;
                return unary();
            }
            return primary();
        }

        std::optional<int64_t> primary() {
            if (pos_ >= tokens_.size()) {
                // An empty expression is reported at the statement's column, and a cut-off one at
                // its last token. For example, "1 +" is reported at the '+'.
                fail(tokens_.empty() ? s_.column : tokens_.back().column,
                     "expression ends too early");
                return std::nullopt;
            }
            const Token& t = tokens_[pos_++];
            switch (t.kind) {
            case TokenKind::Number: return t.number;
            // A name may start evaluation of a .equ, so this can recurse into evaluate_equ().
            case TokenKind::Name: return owner_.symbol_value(s_, t);
            case TokenKind::LParen: {
                auto v = sum();
                if (!v) return std::nullopt;
                if (pos_ >= tokens_.size() || tokens_[pos_].kind != TokenKind::RParen) {
                    // A missing ')' is reported at the matching '('.
                    fail(t.column, "missing ')'");
                    return std::nullopt;
                }
                ++pos_;
                return v;
            }
            default: fail(t.column, "unexpected '" + t.text + "'"); return std::nullopt;
            }
        }

        void fail(int column, const std::string& message) {
            owner_.error(*s_.source, column, message);
        }

        // The bound for every partial sum, 2^48.
        static constexpr int64_t kLimit = int64_t{1} << 48;
        Assembler& owner_;
        const Statement& s_;
        const std::vector<Token>& tokens_;
        size_t pos_ = 0;
    };

    // Labels give their address directly. A .space name that reserve_spaces() has not reached yet
    // cannot be used. Any other name goes through evaluate_equ(), which handles both .equ names
    // and placed .space names.
    std::optional<int64_t> symbol_value(const Statement& s, const Token& name) {
        const auto it = symbols_.find(name.text);
        if (it == symbols_.end()) {
            std::vector<std::string_view> known;
            // The list of known names is only built while a hint can still be searched for. Since
            // symbols_ is a std::map, the candidates come in sorted order.
            if (hints_ < kMaxHints)
                for (const auto& [known_name, symbol] : symbols_) known.push_back(known_name);
            error(*s.source, name.column,
                  "undefined symbol '" + name.text + "'" + hint(name.text, known));
            return std::nullopt;
        }
        if (it->second.is_label) return it->second.value;
        if (it->second.is_space && it->second.state == Symbol::State::Pending) {
            error(*s.source, name.column,
                  "'" + name.text + "' gets its address from a later .space, so it cannot " +
                      "size an earlier one");
            return std::nullopt;
        }
        return evaluate_equ(name.text);
    }

    std::optional<int64_t> evaluate(const Statement& s, const Operand& op) {
        return ExpressionParser(*this, s, op.expression).parse();
    }

    // The range is inclusive at both ends. For example, 256 against kU8 gives "value 256 (0x100)
    // is out of range for u8 (0 to 255)".
    std::optional<int64_t> value_in(const Statement& s, const Operand& op, const Range& range) {
        const auto value = evaluate(s, op);
        if (!value) return std::nullopt;
        if (*value < range.low || *value > range.high) {
            error(*s.source, op.column,
                  "value " + std::to_string(*value) + " (" + hex(*value) +
                      ") is out of range for " + range.name + " (" + std::to_string(range.low) +
                      " to " + std::to_string(range.high) + ")");
            return std::nullopt;
        }
        return value;
    }

    // Writes little-endian, low byte first: 0x1234 in 2 bytes gives 34 12. Negative values arrive
    // as two's complement, so -2 in 2 bytes gives FE FF.
    void put(uint32_t& at, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) image_[at++] = static_cast<uint8_t>(value >> (8 * i));
    }

    void put_value(const Statement& s, const Operand& op, const Range& range, uint32_t& at,
                   int bytes) {
        const auto v = value_in(s, op, range);
        // A failed value still writes zeros, so the bytes after it keep their place. The image is
        // discarded anyway, because an error was reported.
        put(at, v ? static_cast<uint64_t>(*v) : 0, bytes);
    }

    // Byte values and strings, as .byte, .header and INIT_DATA take them.
    void put_data(const Statement& s, size_t from, uint32_t& at, std::vector<uint8_t>& out) {
        for (size_t i = from; i < s.operands.size(); ++i) {
            const Operand& op = s.operands[i];
            if (op.is_string) {
                for (uint8_t b : op.bytes) out[at++] = b;
            } else {
                const auto v = value_in(s, op, kDataByte);
                out[at++] = v ? static_cast<uint8_t>(*v) : 0;
            }
        }
    }

    void encode(const Statement& s) {
        // The image grows even for invalid statements, so every later offset indexes inside
        // image_.
        if (image_.size() < s.offset + s.size) image_.resize(s.offset + s.size, 0);
        if (!s.valid) return;
        uint32_t at = s.offset;
        switch (s.kind) {
        case StatementKind::Equ:
        case StatementKind::Space: return;
        case StatementKind::Header: {
            // .header data is written from byte 4 of the header onward, whatever the statement's
            // own offset.
            uint32_t header_at = 4;
            put_data(s, 0, header_at, image_);
            return;
        }
        case StatementKind::Byte: put_data(s, 0, at, image_); return;
        case StatementKind::Word:
            for (const auto& op : s.operands) put_value(s, op, kDataWord, at, 2);
            return;
        case StatementKind::Dword:
            for (const auto& op : s.operands) put_value(s, op, kU32, at, 4);
            return;
        case StatementKind::Sys: {
            // SYS accepts only codes from 0x80 to 0xFF.
            const auto v = value_in(s, s.operands[0], Range{0x80, 0xFF, "a system-function code"});
            image_[at] = v ? static_cast<uint8_t>(*v) : 0;
            return;
        }
        case StatementKind::Instruction: break;
        }
        image_[at++] = s.instruction.code;
        if (s.instruction.system_function) return;
        switch (s.instruction.format) {
        case OperandFormat::None: return;
        case OperandFormat::U8: {
            const auto v = value_in(s, s.operands[0], kU8);
            image_[at] = v ? static_cast<uint8_t>(*v) : 0;
            // The key is tracked in statement order. Each PUSH_STRING uses the last SET_STRING_KEY
            // that comes before it in the source, whatever order they run in.
            if (v && s.instruction.code == static_cast<uint8_t>(Opcode::SET_STRING_KEY))
                string_key_ = static_cast<uint8_t>(*v);
            return;
        }
        case OperandFormat::S16: put_value(s, s.operands[0], kS16, at, 2); return;
        case OperandFormat::U16: put_value(s, s.operands[0], kU16, at, 2); return;
        case OperandFormat::U24: put_value(s, s.operands[0], kU24, at, 3); return;
        case OperandFormat::U32: put_value(s, s.operands[0], kU32, at, 4); return;
        case OperandFormat::U16U8:
            put_value(s, s.operands[0], kU16, at, 2);
            put_value(s, s.operands[1], kU8, at, 1);
            return;
        case OperandFormat::String:
            // For example, with key 0x5A, "A" (0x41) is stored as 0x1B, followed by the terminator
            // 0x5A.
            for (uint8_t b : s.operands[0].bytes) image_[at++] = b ^ string_key_;
            image_[at] = string_key_;
            return;
        case OperandFormat::InitData:
            put_value(s, s.operands[0], kU16, at, 2);
            // size - 5 is the data length that check_shape() counted.
            put(at, s.size - 5, 2);
            put_data(s, 1, at, image_);
            return;
        }
    }

    // The caller owns the converter. assemble() keeps it alive for the whole run.
    util::GbkConverter& gbk_;
    AssemblyResult* result_ = nullptr;
    // statements_ holds the placed statements in source order. equs_ and spaces_ own the .equ and
    // .space statements that Symbol::definition points into.
    std::vector<std::unique_ptr<Statement>> statements_;
    std::vector<std::unique_ptr<Statement>> equs_;
    std::vector<std::unique_ptr<Statement>> spaces_;
    std::vector<std::string_view> statement_names_; // for "did you mean" hints
    int hints_ = 0;                                 // searches for hints so far
    std::vector<PendingLabel> pending_labels_;
    // Each label together with the statement whose offset it takes, in the order the labels were
    // seen.
    std::vector<std::pair<PendingLabel, const Statement*>> label_targets_;
    std::map<std::string, Symbol> symbols_;
    std::vector<uint8_t> image_;
    // Records that a .header was seen, so a second one is rejected.
    bool header_statement_ = false;
    // The key from the last SET_STRING_KEY encoded so far.
    uint8_t string_key_ = 0;
};

} // namespace

// Runs the preprocessor and then, unless it stopped, both assembler passes. A listing is made only
// when there are no errors. The errors from all stages are merged and sorted by position. The
// image is returned only when there are no errors.
AssemblyResult assemble(const std::string& text, const std::string& name,
                        const AssembleOptions& options) {
    AssemblyResult result;
    PreprocessResult pre = preprocess(text, name, options.include_dirs, options.reader);
    result.files = std::move(pre.files);
    result.errors = std::move(pre.errors);
    // When the preprocessor stopped, its lines are incomplete, so only its own errors are
    // returned.
    if (pre.stopped) return result; // the lines are incomplete: nothing more to check
    util::GbkConverter gbk;
    Assembler assembler(gbk, pre.macro_names);
    assembler.run(pre.lines, result);
    if (result.ok()) result.listing = assembler.listing(pre.lines);
    // Errors of both stages in the order of their positions within each file.
    std::map<std::string, size_t> file_rank;
    // Files are ranked by their first appearance in result.files. emplace keeps the first rank of
    // a repeated name.
    for (const auto& file : result.files) file_rank.emplace(file, file_rank.size());
    const auto rank = [&](const Diagnostic& d) {
        const auto it = file_rank.find(d.file);
        // Diagnostics for files not in the list sort after all known files. stable_sort keeps
        // errors at the same position in the order they were reported.
        return std::make_tuple(it == file_rank.end() ? file_rank.size() : it->second, d.line,
                               d.column);
    };
    std::stable_sort(result.errors.begin(), result.errors.end(),
                     [&](const Diagnostic& a, const Diagnostic& b) { return rank(a) < rank(b); });
    if (!result.ok()) result.image.clear();
    return result;
}

AssemblyResult assemble_file(const std::string& path, const AssembleOptions& options) {
    const auto text = options.reader(path);
    if (!text) {
        AssemblyResult result;
        result.errors.push_back({path, 0, 0, "cannot read the file"});
        return result;
    }
    return assemble(*text, path, options);
}

// Prints up to 8 bytes per row. The first row shows the offset, the bytes padded to 24 characters
// (8 × 3), the line number and the source. Further rows show only their first byte's offset and
// their bytes. For example, a 10-byte entry at 0x100 gives rows at 000100 and 000108.
std::string format_listing(const AssemblyResult& result) {
    std::string out;
    char buf[64];
    for (const auto& entry : result.listing) {
        uint32_t shown = 0;
        bool first = true;
        // A do-while, so an entry with no bytes still prints its source line.
        do {
            const uint32_t line_start = shown;
            std::string bytes;
            for (uint32_t i = 0; i < 8 && shown < entry.size; ++i, ++shown) {
                // The listing exists only for an error-free result, so the image holds every
                // entry's bytes.
                std::snprintf(buf, sizeof buf, "%02X ", result.image[entry.offset + shown]);
                bytes += buf;
            }
            if (first) {
                std::snprintf(buf, sizeof buf, "%06X  %-24s %5d  ", entry.offset, bytes.c_str(),
                              entry.line);
                out += buf + entry.source + "\n";
            } else {
                std::snprintf(buf, sizeof buf, "%06X  %s\n", entry.offset + line_start,
                              bytes.c_str());
                out += buf;
            }
            first = false;
        } while (shown < entry.size);
    }
    return out;
}

} // namespace orv::assembler
