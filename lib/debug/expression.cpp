// Evaluating C expressions over a stopped program: a tokenizer and a recursive descent
// that computes as it parses, with the machine's arithmetic.
#include "lib/debug/expression.h"

#include <cctype>
#include <cstring>
#include <functional>

#include "lib/util/gbk.h"
#include "vm/arithmetic.h"
#include "vm/machine.h"

namespace orv::debug {

using debuginfo::NO_TYPE;
using debuginfo::Type;
using debuginfo::TypeKind;

// ---- Types

TypeTable::TypeTable(std::vector<Type> types) : types_(std::move(types)) {}

// Any index outside the table, negative ones included, yields a shared 4-byte signed int, so
// callers never fail a type lookup.
const Type& TypeTable::at(TypeIndex index) const {
    static const Type kInt{TypeKind::Integer, "int", 4, true, NO_TYPE, 0, {}, {}};
    if (index < 0 || size_t(index) >= types_.size()) return kInt;
    return types_[size_t(index)];
}

// Reuses a pointer type that already has this target, else appends a 2-byte one. Appending can
// reallocate types_, so a Type reference from at() taken before a call here must not be used after
// it.
TypeIndex TypeTable::pointer_to(TypeIndex target) {
    for (size_t i = 0; i < types_.size(); ++i)
        if (types_[i].kind == TypeKind::Pointer && types_[i].target == target) return TypeIndex(i);
    types_.push_back(Type{TypeKind::Pointer, "", 2, false, target, 0, {}, {}});
    return TypeIndex(types_.size() - 1);
}

// A type already named so wins. Otherwise only the listed spellings are created, with plain "char"
// unsigned and "long" 4 bytes. Any other name, such as "long int", returns NO_TYPE.
TypeIndex TypeTable::integer(std::string_view name) {
    if (auto found = find(name)) return *found;
    struct Builtin {
        std::string_view name;
        uint32_t size;
        bool is_signed;
    };
    static constexpr Builtin kBuiltins[] = {
        {"char", 1, false}, {"unsigned char", 1, false},  {"signed char", 1, true},
        {"short", 2, true}, {"unsigned short", 2, false}, {"int", 4, true},
        {"long", 4, true},  {"unsigned", 4, false},       {"unsigned int", 4, false},
    };
    for (const Builtin& b : kBuiltins) {
        if (b.name == name) {
            types_.push_back(Type{
                TypeKind::Integer, std::string(name), b.size, b.is_signed, NO_TYPE, 0, {}, {}});
            return TypeIndex(types_.size() - 1);
        }
    }
    return NO_TYPE;
}

// Unnamed entries, such as pointers and arrays built here, never match; the first entry with the
// name wins.
std::optional<TypeIndex> TypeTable::find(std::string_view name) const {
    for (size_t i = 0; i < types_.size(); ++i)
        if (!types_[i].name.empty() && types_[i].name == name) return TypeIndex(i);
    return std::nullopt;
}

// Builds names recursively. A pointer to int is "int *"; a pointer to that is "int **", with no
// space because the target already ends in '*'. An array of 10 chars is "char [10]".
std::string TypeTable::name(TypeIndex index) const {
    const Type& t = at(index);
    switch (t.kind) {
    case TypeKind::Pointer: {
        const std::string target = t.target == NO_TYPE ? "void" : name(t.target);
        return target + (target.ends_with("*") ? "*" : " *");
    }
    case TypeKind::Array: return name(t.target) + " [" + std::to_string(t.count) + "]";
    case TypeKind::Void: return "void";
    default: return t.name;
    }
}

uint32_t TypeTable::size(TypeIndex index) const { return at(index).size; }

// ---- Scopes

namespace {

// Each name keeps one entry: a scope's local replaces an outer one of the same name, so inner ones
// end up last. Nested scopes are entered only when pc lies in [low, high).
void collect(const debuginfo::Scope& scope, uint32_t pc,
             std::vector<const debuginfo::Variable*>& out) {
    for (const debuginfo::Variable& v : scope.locals) {
        std::erase_if(out, [&](const debuginfo::Variable* o) { return o->name == v.name; });
        out.push_back(&v);
    }
    for (const debuginfo::Scope& inner : scope.scopes)
        if (pc >= inner.low && pc < inner.high) collect(inner, pc, out);
}

} // namespace

std::vector<const debuginfo::Variable*> locals_in_scope(const debuginfo::Function& f, uint32_t pc) {
    std::vector<const debuginfo::Variable*> out;
    collect(f.body, pc, out);
    return out;
}

// ---- Values

namespace {

bool is_scalar(const Type& t) {
    return t.kind == TypeKind::Integer || t.kind == TypeKind::Enum || t.kind == TypeKind::Pointer;
}

// Pointers are always read as 2 bytes whatever their recorded size. Any size other than 1 or 2 is
// read as 4 bytes, with its bits returned as int32.
int32_t load(const Machine& m, uint16_t address, const Type& t) {
    const uint32_t size = t.kind == TypeKind::Pointer ? 2 : t.size;
    if (size == 1) {
        const uint8_t b = m.memory[address];
        return t.is_signed ? int32_t(int8_t(b)) : int32_t(b);
    }
    if (size == 2) {
        const uint16_t w = read16(m, address);
        return t.is_signed ? int32_t(int16_t(w)) : int32_t(w);
    }
    return int32_t(read32(m, address));
}

// Converts a number to what a type of `size` bytes and signedness holds.
int32_t narrowed(int32_t v, const Type& t) {
    if (t.kind == TypeKind::Pointer) return int32_t(uint16_t(v));
    if (t.kind != TypeKind::Integer || t.size >= 4) return v;
    if (t.size == 1) return t.is_signed ? int32_t(int8_t(v)) : int32_t(uint8_t(v));
    return t.is_signed ? int32_t(int16_t(v)) : int32_t(uint16_t(v));
}

} // namespace

// A value not in memory carries its number itself. A struct or array in memory yields its address,
// which is what decayed() and member access build on.
int32_t Evaluator::number(const Value& v) const {
    if (!v.in_memory) return v.number;
    const Type& t = types_.at(v.type);
    if (t.kind == TypeKind::Array || t.kind == TypeKind::Struct) return v.address;
    return load(m_, v.address, t);
}

// Only scalars in memory can be assigned. The number is truncated to the target's width, so 300
// stored in a 1-byte char leaves 44.
bool Evaluator::store(const Value& target, int32_t number, std::string& error) {
    const Type& t = types_.at(target.type);
    if (!target.in_memory || !is_scalar(t)) {
        error = "cannot assign to this";
        return false;
    }
    const uint32_t size = t.kind == TypeKind::Pointer ? 2 : t.size;
    if (size == 1)
        m_.memory[target.address] = uint8_t(number);
    else if (size == 2)
        write16(m_, target.address, uint16_t(number));
    else
        write32(m_, target.address, uint32_t(number));
    return true;
}

// Looks names up as the scope at pc shows them. Block locals come first, then parameters, then the
// function's own statics (globals tagged with its name), then file-level globals. Frame addresses
// wrap at 16 bits.
std::optional<Value> Evaluator::variable(std::string_view name, const Scope& scope) const {
    if (scope.function) {
        const auto locals = locals_in_scope(*scope.function, scope.pc);
        for (auto it = locals.rbegin(); it != locals.rend(); ++it)
            if ((*it)->name == name)
                return Value{(*it)->type, true, uint16_t(scope.frame_base + (*it)->offset), 0};
        for (const debuginfo::Variable& p : scope.function->parameters)
            if (p.name == name)
                return Value{p.type, true, uint16_t(scope.frame_base + p.offset), 0};
        for (const debuginfo::Global& g : info_.globals)
            if (g.name == name && g.function == scope.function->name)
                return Value{g.type, true, g.address, 0};
    }
    for (const debuginfo::Global& g : info_.globals)
        if (g.name == name && g.function.empty()) return Value{g.type, true, g.address, 0};
    return std::nullopt;
}

// Produces the text shown for a value in the debugger. Structs and non-char arrays are shown as
// "{...}" and left to children() for expansion.
std::string Evaluator::format(const Value& v) const {
    const Type& t = types_.at(v.type);
    char buffer[32];
    switch (t.kind) {
    case TypeKind::Pointer:
        // Pointers always print as four hex digits, for example 0x2000.
        std::snprintf(buffer, sizeof buffer, "0x%04x", unsigned(uint16_t(number(v))));
        return buffer;
    case TypeKind::Struct: return "{...}";
    case TypeKind::Array: {
        const Type& element = types_.at(t.target);
        if (element.kind == TypeKind::Integer && element.size == 1) {
            std::string text = "\"";
            // A char array is shown as a string that stops at its first NUL or at its declared
            // count, whichever comes first.
            for (uint32_t i = 0; i < t.count; ++i) {
                const uint8_t c = m_.memory[uint16_t(v.address + i)];
                if (c == 0) break;
                if (c == '"' || c == '\\') text += '\\';
                // A GBK character (two bytes) is shown as itself.
                const uint8_t trail = m_.memory[uint16_t(v.address + i + 1)];
                std::optional<std::string> glyph;
                // Two bytes are shown as one character only when the first is a GBK lead byte and
                // the second is at least 0x40. Both must also lie in the array and convert.
                // Otherwise bytes outside 0x20-0x7E print as escapes, such as \x0a for a newline.
                if (util::is_gbk_lead_byte(c) && i + 1 < t.count && trail >= 0x40)
                    glyph = util::gbk_to_utf8(std::string{char(c), char(trail)});
                if (glyph) {
                    text += *glyph;
                    ++i;
                } else if (c >= 0x20 && c < 0x7F) {
                    text += char(c);
                } else {
                    std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
                    text += buffer;
                }
            }
            return text + "\"";
        }
        return "{...}";
    }
    case TypeKind::Enum: {
        const int32_t n = number(v);
        for (const debuginfo::Enumerator& e : t.enumerators)
            if (e.value == n) return e.name;
        return std::to_string(n);
    }
    default: {
        const int32_t n = number(v);
        // A printable one-byte integer shows its code and its character: 65 prints as "65 'A'".
        if (t.kind == TypeKind::Integer && t.size == 1 && n >= 0x20 && n < 0x7F) {
            std::snprintf(buffer, sizeof buffer, "%d '%c'", int(n), char(n));
            return buffer;
        }
        // Unsigned 4-byte values print through uint32, so a stored -1 shows as 4294967295.
        if (t.kind == TypeKind::Integer && t.size == 4 && !t.is_signed)
            return std::to_string(uint32_t(n));
        return std::to_string(n);
    }
    }
}

// Structs give one child per member at its offset, and arrays give at most 1024 elements, both
// only when in memory. A pointer with a non-void target gives a single "*" child at the address it
// holds.
std::vector<std::pair<std::string, Value>> Evaluator::children(const Value& v) const {
    std::vector<std::pair<std::string, Value>> out;
    const Type& t = types_.at(v.type);
    if (t.kind == TypeKind::Struct && v.in_memory) {
        for (const debuginfo::Member& member : t.members)
            out.emplace_back(member.name,
                             Value{member.type, true, uint16_t(v.address + member.offset), 0});
    } else if (t.kind == TypeKind::Array && v.in_memory) {
        const uint32_t element = types_.size(t.target);
        for (uint32_t i = 0; i < t.count && i < 1024; ++i)
            out.emplace_back("[" + std::to_string(i) + "]",
                             Value{t.target, true, uint16_t(v.address + i * element), 0});
    } else if (t.kind == TypeKind::Pointer && t.target != NO_TYPE) {
        const Type& target = types_.at(t.target);
        if (target.kind != TypeKind::Void)
            out.emplace_back("*", Value{t.target, true, uint16_t(number(v)), 0});
    }
    return out;
}

// ---- The parser

namespace {

struct Token {
    enum Kind { End, Number, Name, Punct } kind = End;
    std::string text;
    int32_t number = 0;
};

// Computes each sub-expression as soon as it is parsed, so side effects happen in parse order. In
// "x = 5 )" the store to x is done before the stray ')' fails the parse.
class Parser {
public:
    Parser(Evaluator& e, std::string_view text, const Scope& scope, bool writes)
        : e_(e), text_(text), scope_(scope), writes_(writes) {
        next();
    }

    // error_ keeps only the first failure, so the message names the earliest problem even after
    // later ones.
    std::optional<Value> parse(std::string& error) {
        std::optional<Value> v = assignment();
        if (v && token_.kind != Token::End) fail("unexpected '" + token_.text + "'");
        if (!error_.empty()) {
            error = error_;
            return std::nullopt;
        }
        return v;
    }

private:
    // ---- Tokens

    void next() {
        while (at_ < text_.size() && std::isspace(uint8_t(text_[at_]))) ++at_;
        token_ = Token{};
        if (at_ >= text_.size()) return;
        const char c = text_[at_];
        // Letters are taken with the digits so that strtoull (base 0) sees "0x1F" whole. Octal
        // applies after a leading 0, so "010" is 8, while "09" or "12u" fail. Values above
        // 0xFFFFFFFF fail, and 0xFFFFFFFF itself becomes -1 as int32.
        if (std::isdigit(uint8_t(c))) {
            size_t end = at_;
            while (end < text_.size() && std::isalnum(uint8_t(text_[end]))) ++end;
            const std::string digits(text_.substr(at_, end - at_));
            char* stop = nullptr;
            const unsigned long long n = std::strtoull(digits.c_str(), &stop, 0);
            if (*stop != '\0' || n > 0xFFFFFFFFull) fail("bad number '" + digits + "'");
            token_ = {Token::Number, digits, int32_t(uint32_t(n))};
            at_ = end;
            return;
        }
        if (std::isalpha(uint8_t(c)) || c == '_') {
            size_t end = at_;
            while (end < text_.size() && (std::isalnum(uint8_t(text_[end])) || text_[end] == '_'))
                ++end;
            token_ = {Token::Name, std::string(text_.substr(at_, end - at_)), 0};
            at_ = end;
            return;
        }
        if (c == '\'') {
            // 'x' or '\n', '\0', '\\', '\''.
            size_t end = at_ + 1;
            int32_t value = -1;
            // After a backslash only n, t and 0 are translated; any other character stands for
            // itself, so '\\' is a backslash and '\'' a quote.
            if (end < text_.size() && text_[end] == '\\' && end + 1 < text_.size()) {
                const char escaped = text_[end + 1];
                value = escaped == 'n'   ? '\n'
                        : escaped == 't' ? '\t'
                        : escaped == '0' ? 0
                                         : escaped;
                end += 2;
            } else if (end < text_.size()) {
                value = uint8_t(text_[end]);
                end += 1;
            }
            if (value < 0 || end >= text_.size() || text_[end] != '\'')
                fail("bad character constant");
            token_ = {Token::Number, "'", value};
            at_ = end + 1;
            return;
        }
        // Two-character punctuators come before their one-character prefixes, so "->" is not read
        // as "-" then ">".
        static constexpr std::string_view kPuncts[] = {
            "->", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "+", "-", "*", "/", "%", "<",
            ">",  "&",  "|",  "^",  "!",  "~",  "(",  ")",  "[",  "]", ".", "=", "?", ":"};
        for (std::string_view p : kPuncts) {
            if (text_.substr(at_, p.size()) == p) {
                token_ = {Token::Punct, std::string(p), 0};
                at_ += p.size();
                return;
            }
        }
        // An unknown character fails the parse and jumps to the end, so the current token is End
        // and no parsing step reads past it.
        fail(std::string("unexpected '") + c + "'");
        at_ = text_.size();
    }
    bool is(std::string_view p) const { return token_.kind == Token::Punct && token_.text == p; }
    bool take(std::string_view p) {
        if (!is(p)) return false;
        next();
        return true;
    }
    void fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
    }
    bool failed() const { return !error_.empty(); }

    // ---- Values

    const debuginfo::Type& type_of(const Value& v) { return e_.types().at(v.type); }
    int32_t num(const Value& v) { return e_.number(v); }
    static Value plain(int32_t n) { return Value{NO_TYPE, false, 0, n}; }
    // Narrows to the type's width at once, so (char)300 holds 44 and not 300.
    Value typed(TypeIndex type, int32_t n) {
        return Value{type, false, 0, narrowed(n, e_.types().at(type))};
    }
    // An array used as a value is a pointer to its first element.
    Value decayed(const Value& v) {
        // The pointer is not in memory: its number is the array's address, so num() returns that
        // address without loading.
        const debuginfo::Type& t = type_of(v);
        if (t.kind == TypeKind::Array)
            return Value{e_.types().pointer_to(t.target), false, 0, v.address};
        return v;
    }
    // Untyped or zero-size targets count as 1, so arithmetic on a void pointer steps in bytes.
    uint32_t pointee_size(const Value& pointer) {
        const debuginfo::Type& t = type_of(pointer);
        const uint32_t size = t.target == NO_TYPE ? 1 : e_.types().size(t.target);
        return size == 0 ? 1 : size;
    }
    bool is_pointer(const Value& v) { return type_of(v).kind == TypeKind::Pointer; }

    // The result is an lvalue in memory at the pointer's value, wrapped to 16 bits; arrays decay
    // first, so *a reads a[0].
    std::optional<Value> dereference(const Value& pointer) {
        const Value p = decayed(pointer);
        if (!is_pointer(p)) {
            fail("cannot dereference a value that is not a pointer");
            return std::nullopt;
        }
        const TypeIndex target = type_of(p).target;
        if (target == NO_TYPE || e_.types().at(target).kind == TypeKind::Void) {
            fail("cannot dereference a void pointer");
            return std::nullopt;
        }
        return Value{target, true, uint16_t(num(p)), 0};
    }

    // ---- Grammar, lowest precedence first

    std::optional<Value> assignment() {
        // Right-associative: "a = b = 3" stores into b, then a. The result is the left side in
        // memory, so reading it reloads the stored, truncated value. The writes check comes after
        // the right side is parsed but before any store.
        std::optional<Value> left = conditional();
        if (!left || !is("=")) return left;
        next();
        std::optional<Value> right = assignment();
        if (!right) return std::nullopt;
        if (!writes_) {
            fail("assignments are not allowed here");
            return std::nullopt;
        }
        std::string error;
        if (!e_.store(*left, num(decayed(*right)), error)) {
            fail(error);
            return std::nullopt;
        }
        return left;
    }

    // Both branches are parsed and therefore evaluated, so an assignment in the branch not chosen
    // still runs; the test only picks which value is returned.
    std::optional<Value> conditional() {
        std::optional<Value> test = binary(0);
        if (!test || !take("?")) return test;
        std::optional<Value> yes = assignment();
        if (!yes || !take(":")) {
            fail("expected ':'");
            return std::nullopt;
        }
        std::optional<Value> no = conditional();
        if (!no) return std::nullopt;
        return num(decayed(*test)) != 0 ? yes : no;
    }

    // Binary levels follow C's relative order; conditional and assignment sit above this table in
    // assignment() and conditional().
    static int precedence(const Token& t) {
        if (t.kind != Token::Punct) return -1;
        static constexpr std::pair<std::string_view, int> kLevels[] = {
            {"||", 0}, {"&&", 1}, {"|", 2}, {"^", 3},  {"&", 4},  {"==", 5},
            {"!=", 5}, {"<", 6},  {">", 6}, {"<=", 6}, {">=", 6}, {"<<", 7},
            {">>", 7}, {"+", 8},  {"-", 8}, {"*", 9},  {"/", 9},  {"%", 9}};
        for (auto [p, level] : kLevels)
            if (t.text == p) return level;
        return -1;
    }

    // Precedence climbing: the right side is parsed at level + 1, so equal levels group to the
    // left. For "8-3-2": left 8; "-" parses binary(9), which stops at the next "-" and yields 3,
    // so left is 5; then 5-2 gives 3. && and || evaluate both sides.
    std::optional<Value> binary(int min_level) {
        std::optional<Value> left = unary();
        while (left && !failed()) {
            const int level = precedence(token_);
            if (level < min_level) break;
            const std::string op = token_.text;
            next();
            std::optional<Value> right = binary(level + 1);
            if (!right) return std::nullopt;
            left = apply(op, decayed(*left), decayed(*right));
        }
        return failed() ? std::nullopt : left;
    }

    // Operands are taken as 32-bit unsigned and comparisons as signed. For an int pointer p
    // holding 0x2000, p + 3 gives 0x200C, narrowed to 16 bits. (p + 3) - p gives 12 / 4 = 3.
    std::optional<Value> apply(const std::string& op, const Value& l, const Value& r) {
        const uint32_t a = uint32_t(num(l)), b = uint32_t(num(r));
        const int32_t sa = int32_t(a), sb = int32_t(b);
        // Pointer arithmetic: scaled by the size of what is pointed to.
        if ((op == "+" || op == "-") && is_pointer(l) && !is_pointer(r))
            return typed(l.type,
                         int32_t(op == "+" ? a + b * pointee_size(l) : a - b * pointee_size(l)));
        if (op == "+" && is_pointer(r) && !is_pointer(l))
            return typed(r.type, int32_t(b + a * pointee_size(r)));
        if (op == "-" && is_pointer(l) && is_pointer(r))
            return plain(int32_t(uint16_t(a - b)) / int32_t(pointee_size(l)));
        // Zero divisors are refused here, before the machine's division routines see them.
        if ((op == "/" || op == "%") && b == 0) {
            fail("division by zero");
            return std::nullopt;
        }
        if (op == "+") return plain(int32_t(a + b));
        if (op == "-") return plain(int32_t(a - b));
        if (op == "*") return plain(int32_t(a * b));
        if (op == "/") return plain(int32_t(arith::divide(a, b)));
        if (op == "%") return plain(int32_t(arith::remainder(a, b)));
        if (op == "<<") return plain(int32_t(arith::shift_left(a, b)));
        if (op == ">>") return plain(int32_t(arith::shift_right(a, b)));
        if (op == "&") return plain(int32_t(a & b));
        if (op == "|") return plain(int32_t(a | b));
        if (op == "^") return plain(int32_t(a ^ b));
        // Comparisons and logic yield untyped 0 or 1.
        if (op == "==") return plain(a == b);
        if (op == "!=") return plain(a != b);
        if (op == "<") return plain(sa < sb);
        if (op == ">") return plain(sa > sb);
        if (op == "<=") return plain(sa <= sb);
        if (op == ">=") return plain(sa >= sb);
        if (op == "&&") return plain(a != 0 && b != 0);
        return plain(a != 0 || b != 0); // "||"
    }

    // A type name after "(" for a cast: a base type or struct/enum, then stars.
    std::optional<TypeIndex> cast_type() {
        if (token_.kind != Token::Name) return std::nullopt;
        static constexpr std::string_view kWords[] = {
            "int", "char", "short", "long", "signed", "unsigned", "struct", "enum", "void"};
        bool starts_type = false;
        for (std::string_view w : kWords) starts_type |= token_.text == w;
        if (!starts_type && !e_.types().find(token_.text)) return std::nullopt;
        std::string name;
        while (token_.kind == Token::Name) {
            if (!name.empty()) name += ' ';
            name += token_.text;
            next();
            if (name == "struct" || name == "enum") continue;
            if (!(name == "unsigned" || name == "signed") && token_.text != "int" &&
                token_.text != "char" && token_.text != "short" && token_.text != "long")
                break;
        }
        // Plain "signed" and "signed int" become "int", while "signed char" keeps its own, signed,
        // builtin.
        if (name == "signed") name = "int";
        if (name.starts_with("signed ") && name != "signed char") name = name.substr(7);
        TypeIndex type = NO_TYPE;
        if (name != "void") {
            std::optional<TypeIndex> found = e_.types().find(name);
            type = found ? *found : e_.types().integer(name);
            if (type == NO_TYPE) {
                fail("unknown type '" + name + "'");
                return std::nullopt;
            }
        }
        while (take("*")) type = e_.types().pointer_to(type);
        return type;
    }

    // Unary results are untyped. Negation is done in unsigned arithmetic so that negating the
    // smallest int wraps rather than overflows.
    std::optional<Value> unary() {
        if (take("-"))
            return with(unary(), [&](const Value& v) {
                return plain(int32_t(0u - uint32_t(num(decayed(v)))));
            });
        if (take("+")) return with(unary(), [&](const Value& v) { return plain(num(decayed(v))); });
        if (take("!"))
            return with(unary(), [&](const Value& v) { return plain(num(decayed(v)) == 0); });
        if (take("~"))
            return with(unary(), [&](const Value& v) { return plain(~num(decayed(v))); });
        if (take("*")) {
            std::optional<Value> v = unary();
            return v ? dereference(*v) : std::nullopt;
        }
        // The result is a pointer that is not in memory, holding the address, so *&x works but &&x
        // fails.
        if (take("&")) {
            std::optional<Value> v = unary();
            if (!v) return std::nullopt;
            if (!v->in_memory) {
                fail("cannot take the address of a value that is not in memory");
                return std::nullopt;
            }
            return Value{e_.types().pointer_to(v->type), false, 0, v->address};
        }
        if (token_.kind == Token::Name && token_.text == "sizeof") {
            // sizeof (type) or sizeof expression: the size of the type, nothing evaluated
            // for its value (an array keeps its whole size).
            next();
            if (is("(")) {
                // Saves the lexer position so that when the parentheses hold no type, parsing
                // restarts at "(" as an expression.
                const size_t saved_at = at_;
                const Token saved = token_;
                next();
                if (std::optional<TypeIndex> type = cast_type(); type && take(")"))
                    return typed(e_.types().integer("unsigned int"),
                                 int32_t(e_.types().size(*type)));
                if (failed()) return std::nullopt;
                at_ = saved_at;
                token_ = saved;
            }
            // An array keeps its whole size because v is not decayed: sizeof of a 10-char array
            // gives 10, as unsigned int.
            return with(unary(), [&](const Value& v) {
                return typed(e_.types().integer("unsigned int"), int32_t(e_.types().size(v.type)));
            });
        }
        if (is("(")) {
            // A cast or a parenthesised expression.
            const size_t saved_at = at_;
            const Token saved = token_;
            next();
            // The cast narrows to the target: (unsigned char)-1 gives 255, and (int *)0x2000 gives
            // a pointer holding 0x2000.
            if (std::optional<TypeIndex> type = cast_type(); type && take(")")) {
                std::optional<Value> v = unary();
                if (!v) return std::nullopt;
                return typed(*type, num(decayed(*v)));
            }
            if (failed()) return std::nullopt;
            at_ = saved_at;
            token_ = saved;
        }
        return postfix();
    }

    template <class F> std::optional<Value> with(std::optional<Value> v, F f) {
        if (!v) return std::nullopt;
        return f(*v);
    }

    // Indexing adds index times element size to the decayed base and dereferences. For int a[4] at
    // 0x3000, a[2] reads 0x3008. The index may itself be a full assignment expression.
    std::optional<Value> postfix() {
        std::optional<Value> v = primary();
        while (v && !failed()) {
            if (take("[")) {
                std::optional<Value> index = assignment();
                if (!index || !take("]")) {
                    fail("expected ']'");
                    return std::nullopt;
                }
                const Value base = decayed(*v);
                if (!is_pointer(base)) {
                    fail("cannot index a value that is not an array or a pointer");
                    return std::nullopt;
                }
                const Value element =
                    typed(base.type, int32_t(uint32_t(num(base)) +
                                             uint32_t(num(decayed(*index))) * pointee_size(base)));
                v = dereference(element);
            } else if (is(".") || is("->")) {
                // "->" dereferences first, then both forms need a struct in memory; the member is
                // addressed at its offset from the struct.
                const bool arrow = is("->");
                next();
                if (token_.kind != Token::Name) {
                    fail("expected a member name");
                    return std::nullopt;
                }
                const std::string member = token_.text;
                next();
                if (arrow) {
                    v = dereference(*v);
                    if (!v) return std::nullopt;
                }
                const debuginfo::Type& t = type_of(*v);
                if (t.kind != TypeKind::Struct || !v->in_memory) {
                    fail("'" + member + "' asked of a value that is not a struct");
                    return std::nullopt;
                }
                // The loop keeps going after a match, so if two members share a name the last one
                // is used.
                const debuginfo::Member* found = nullptr;
                for (const debuginfo::Member& candidate : t.members)
                    if (candidate.name == member) found = &candidate;
                if (!found) {
                    fail(e_.types().name(v->type) + " has no member '" + member + "'");
                    return std::nullopt;
                }
                v = Value{found->type, true, uint16_t(v->address + found->offset), 0};
            } else {
                break;
            }
        }
        return failed() ? std::nullopt : v;
    }

    std::optional<Value> primary() {
        if (token_.kind == Token::Number) {
            const int32_t n = token_.number;
            next();
            return plain(n);
        }
        if (token_.kind == Token::Name) {
            const std::string name = token_.text;
            next();
            // Variables shadow enumerators of the same name; enumerators are searched across every
            // type in the table, and the first match is used.
            if (std::optional<Value> v = e_.variable(name, scope_)) return v;
            for (const debuginfo::Type& t : e_.types().all())
                for (const debuginfo::Enumerator& en : t.enumerators)
                    if (en.name == name) return plain(en.value);
            fail("no variable '" + name + "' here");
            return std::nullopt;
        }
        if (take("(")) {
            std::optional<Value> v = assignment();
            if (!v || !take(")")) {
                fail("expected ')'");
                return std::nullopt;
            }
            return v;
        }
        fail(token_.kind == Token::End ? "expression expected"
                                       : "unexpected '" + token_.text + "'");
        return std::nullopt;
    }

    Evaluator& e_;
    std::string_view text_;
    size_t at_ = 0;
    Token token_;
    const Scope& scope_;
    bool writes_;
    std::string error_;
};

} // namespace

// A fresh parser per call holds no state between evaluations. With allow_writes false, any "="
// fails before its store, nested ones included.
std::optional<Value> Evaluator::evaluate(std::string_view text, const Scope& scope,
                                         std::string& error, bool allow_writes) {
    Parser parser(*this, text, scope, allow_writes);
    return parser.parse(error);
}

} // namespace orv::debug
