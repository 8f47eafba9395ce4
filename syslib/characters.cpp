// Character classes and case of single bytes: the fixed ASCII classes, whatever the
// locale; bytes 0x80-0xFF belong to no class and keep their case.
#include <array>

#include "syslib/system_functions.h"
#include "vm/machine.h"

namespace orv {

namespace {

enum CharacterClass : uint16_t {
    Alnum = 1 << 0,
    Alpha = 1 << 1,
    Cntrl = 1 << 2,
    Digit = 1 << 3,
    Graph = 1 << 4,
    Lower = 1 << 5,
    Print = 1 << 6,
    Punct = 1 << 7,
    Space = 1 << 8,
    Upper = 1 << 9,
    XDigit = 1 << 10,
};

constexpr std::array<uint16_t, 256> make_class_table() {
    std::array<uint16_t, 256> table{};
    for (unsigned c = 0; c < 128; ++c) {
        uint16_t bits = 0;
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        const bool digit = c >= '0' && c <= '9';
        const bool graph = c >= 0x21 && c <= 0x7E;
        if (upper) bits |= Upper | Alpha | Alnum;
        if (lower) bits |= Lower | Alpha | Alnum;
        if (digit) bits |= Digit | Alnum | XDigit;
        if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) bits |= XDigit;
        if (c < 0x20 || c == 0x7F) bits |= Cntrl;
        if (graph) bits |= Graph | Print;
        if (c == ' ') bits |= Print | Space;
        if (c >= 0x09 && c <= 0x0D) bits |= Space;
        if (graph && !upper && !lower && !digit) bits |= Punct;
        table[c] = bits;
    }
    return table;
}

constexpr std::array<uint16_t, 256> CLASS_TABLE = make_class_table();

// Pops the whole 32-bit character code and pushes -1 if it is in the class, else 0.
// Codes outside 0-255 (-1 among them) are in no class.
void test_class(Machine& m, uint16_t character_class) {
    const uint32_t code = pop(m);
    m.a = code < 256 && (CLASS_TABLE[code] & character_class) ? uint32_t(-1) : 0u;
    push_a(m);
}

} // namespace

void IsAlnum(Machine& m) { test_class(m, Alnum); }
void IsAlpha(Machine& m) { test_class(m, Alpha); }
void IsCntrl(Machine& m) { test_class(m, Cntrl); }
void IsDigit(Machine& m) { test_class(m, Digit); }
void IsGraph(Machine& m) { test_class(m, Graph); }
void IsLower(Machine& m) { test_class(m, Lower); }
void IsPrint(Machine& m) { test_class(m, Print); }
void IsPunct(Machine& m) { test_class(m, Punct); }
void IsSpace(Machine& m) { test_class(m, Space); }
void IsUpper(Machine& m) { test_class(m, Upper); }
void IsXDigit(Machine& m) { test_class(m, XDigit); }

void CharToLower(Machine& m) {
    const uint8_t c = static_cast<uint8_t>(pop(m));
    m.a = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    push_a(m);
}

void CharToUpper(Machine& m) {
    const uint8_t c = static_cast<uint8_t>(pop(m));
    m.a = c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
    push_a(m);
}

} // namespace orv
