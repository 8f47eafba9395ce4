// Expressions over memory laid out by hand: a struct, arrays, pointers, an enum.
#include <gtest/gtest.h>

#include "lib/debug/expression.h"
#include "lib/testing/test_machine.h"

namespace orv::debug {
namespace {

using debuginfo::NO_TYPE;
using debuginfo::Type;
using debuginfo::TypeKind;

// Types: 0 int, 1 char, 2 struct point {short x; int y;}, 3 struct point *, 4 int [4],
// 5 char [8], 6 enum dir, 7 struct point [2], 8 signed char.
debuginfo::DebugInfo make_info() {
    // Each type is referred to by its position in d.types, so the order of this list is part of
    // every reference: pointer type 3 names type 2 as its target, and array type 4 names element
    // type 0 with a count of 4.
    debuginfo::DebugInfo d;
    // Array sizes are the element size times the count: a is 4 × 4 = 16 bytes, name is 1 × 8 = 8,
    // and pts is 6 × 2 = 12, using struct point's 6 bytes.
    d.types = {
        {TypeKind::Integer, "int", 4, true, NO_TYPE, 0, {}, {}},
        {TypeKind::Integer, "char", 1, false, NO_TYPE, 0, {}, {}},
        {TypeKind::Struct, "struct point", 6, false, NO_TYPE, 0, {}, {}},
        {TypeKind::Pointer, "", 2, false, 2, 0, {}, {}},
        {TypeKind::Array, "", 16, false, 0, 4, {}, {}},
        {TypeKind::Array, "", 8, false, 1, 8, {}, {}},
        {TypeKind::Enum, "enum dir", 4, true, NO_TYPE, 0, {}, {{"UP", 0}, {"DOWN", 1}}},
        {TypeKind::Array, "", 12, false, 2, 2, {}, {}},
        {TypeKind::Integer, "signed char", 1, true, NO_TYPE, 0, {}, {}},
    };
    // Each member carries a name, a type id and a byte offset. y sits at offset 2, straight after
    // the 2-byte x, so the struct's 6 bytes are 2 + 4 with no padding.
    d.types[2].members = {{"x", 0, 0}, {"y", 0, 2}};
    d.types[2].members[0].type = 0; // x is declared short below
    // Nine entries come before it, so short takes id 9. That is why the member's type can only be
    // set to it after this push.
    d.types.push_back({TypeKind::Integer, "short", 2, true, NO_TYPE, 0, {}, {}}); // 9
    d.types[2].members[0].type = 9;
    // Each global gets its own 16-byte slot from 0x2000, so no value written below overlaps
    // another variable.
    d.globals = {{"n", 0, 0x2000, false, "", -1},  {"c", 1, 0x2004, false, "", -1},
                 {"pt", 2, 0x2010, false, "", -1}, {"pp", 3, 0x2020, false, "", -1},
                 {"a", 4, 0x2030, false, "", -1},  {"name", 5, 0x2040, false, "", -1},
                 {"d", 6, 0x2050, false, "", -1},  {"pts", 7, 0x2060, false, "", -1},
                 {"sc", 8, 0x2070, false, "", -1}};
    return d;
}

class ExpressionTest : public ::testing::Test {
protected:
    // Members are built in declaration order (t, info, types, e), so the evaluator is made only
    // after the machine, the debug info and the type table it is handed.
    ExpressionTest() : info(make_info()), types(info.types), e(t.m, info, types) {
        // n is stored as its 32-bit two's-complement pattern, and the int type is signed, so n
        // reads back as -7.
        write32(t.m, 0x2000, uint32_t(-7));
        t.m.memory[0x2004] = 'A';
        // pt.x is at 0x2010 and pt.y two bytes on at 0x2012, by the member offsets.
        write16(t.m, 0x2010, uint16_t(-3));
        write32(t.m, 0x2012, 40);
        // The pointer type is 2 bytes wide, so the address is written in 16 bits. 0x2060 + 6 is
        // the second 6-byte element of pts.
        write16(t.m, 0x2020, 0x2066); // pp = &pts[1]
        for (int i = 0; i < 4; ++i) write32(t.m, uint16_t(0x2030 + 4 * i), uint32_t(10 * i));
        // Five bytes, including the closing NUL, fill part of name's 8. The quote inside comes out
        // escaped when formatted.
        std::memcpy(&t.m.memory[0x2040], "hi\"x", 5);
        // 1 is the value the enum gives DOWN, so d formats as that name.
        write32(t.m, 0x2050, 1);
        // pts[0] holds {5, 6} and pts[1] holds {7, 8}; the cases that go through pp read these.
        write16(t.m, 0x2060, 5);
        write32(t.m, 0x2062, 6);
        write16(t.m, 0x2066, 7);
        write32(t.m, 0x2068, 8);
        // Through the signed char type, the byte 0xFE reads as -2.
        t.m.memory[0x2070] = 0xFE;
    }
    // The final true lets assignments through. A failure comes back as text, so the tables can
    // compare errors and values alike.
    std::string eval(std::string_view text) {
        std::string error;
        const std::optional<Value> v = e.evaluate(text, Scope{}, error, true);
        return v ? e.format(*v) : "error: " + error;
    }

    test::TestMachine t;
    debuginfo::DebugInfo info;
    TypeTable types;
    Evaluator e;
};

TEST_F(ExpressionTest, ValuesOperatorsAndTypes) {
    // Some expected values traced: pp[-1] steps one 6-byte element back to pts[0], whose y is 6.
    // &a[2] - &a[0] counts elements, giving 2 and not 8 bytes. (char)300 keeps 300 - 256 = 44, and
    // (unsigned char)n keeps 256 - 7 = 249. 1 + 2 * 3 << 1 is (1 + 6) << 1 = 14. -7 / 2 and -7 % 2
    // truncate toward zero, and n >> 1 shifts in the sign to give -4.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"n", "-7"},
        {"c", "65 'A'"},
        {"sc", "-2"},
        {"pt.x", "-3"},
        {"pt.y + 2", "42"},
        {"pp->x", "7"},
        {"pp[-1].y", "6"},
        {"(*pp).y * 2", "16"},
        {"a[3] - a[1]", "20"},
        {"*(a + 2)", "20"},
        {"&a[2] - &a[0]", "2"},
        {"name", "\"hi\\\"x\""},
        {"name[1]", "105 'i'"},
        {"d", "DOWN"},
        {"d == DOWN && n < 0", "1"},
        {"1 + 2 * 3 << 1", "14"},
        {"-7 / 2", "-3"},
        {"-7 % 2", "-1"},
        {"n >> 1", "-4"},
        {"(char)300", "44 ','"},
        {"(unsigned char)n", "249"},
        {"(short)65535", "-1"},
        {"0x10 | 1", "17"},
        {"!n", "0"},
        {"~0", "-1"},
        {"-(-2147483647 - 1)", "-2147483648"}, // wraps as the machine does
        {"n < 0 ? 1 : 2", "1"},
        {"'\\n'", "10"},
        {"pp", "0x2066"},
        {"(struct point *)0x2060", "0x2060"},
        {"((struct point *)0x2060)->y", "6"},
        {"&pt", "0x2010"},
        {"pts", "{...}"},
        {"pt", "{...}"},
        {"sizeof a", "16"},
        {"sizeof(a[0]) * 2", "8"},
        {"sizeof name", "8"},
        {"sizeof(char)", "1"},
        {"sizeof pt.x", "2"},
    };
    // Streaming the text names the failing case among the many.
    for (auto [text, expected] : cases) EXPECT_EQ(eval(text), expected) << text;
}

// Char arrays are GBK text: a character's two bytes are shown as the character; a
// lead byte without its trail stays an escape.
TEST_F(ExpressionTest, CharArraysShowGbkCharacters) {
    // Six bytes are copied: two two-byte characters around 'A', plus the closing NUL. Each pair
    // comes out as the multibyte UTF-8 form of its character.
    std::memcpy(&t.m.memory[0x2040],
                "\xD6\xD0"
                "A\xB9\xFA",
                6);
    EXPECT_EQ(eval("name"), "\"\xE4\xB8\xAD"
                            "A\xE5\x9B\xBD\"");
    // Here the lead byte is followed by the NUL, so it has no trail and is shown as a lowercase
    // hex escape.
    std::memcpy(&t.m.memory[0x2040], "ab\xD6", 4);
    EXPECT_EQ(eval("name"), "\"ab\\xd6\"");
}

TEST_F(ExpressionTest, ErrorsSayWhatIsWrong) {
    // Each case drives one failure path: name lookup, member lookup, dereference, arithmetic,
    // parsing, type names, assignment targets and an over-long number literal.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"nothing", "error: no variable 'nothing' here"},
        {"pt.z", "error: struct point has no member 'z'"},
        {"n.x", "error: 'x' asked of a value that is not a struct"},
        {"*n", "error: cannot dereference a value that is not a pointer"},
        {"n / 0", "error: division by zero"},
        {"(n", "error: expected ')'"},
        {"n +", "error: expression expected"},
        {"n $ 1", "error: unexpected '$'"},
        {"a[1", "error: expected ']'"},
        {"(struct nope *)0", "error: unknown type 'struct nope'"},
        {"3 = 4", "error: cannot assign to this"},
        {"99999999999", "error: bad number '99999999999'"},
    };
    for (auto [text, expected] : cases) EXPECT_EQ(eval(text), expected) << text;
}

TEST_F(ExpressionTest, AssignmentsWriteTheirObjectInItsOwnSize) {
    // 70000 is 0x11170. Its low 16 bits, 70000 - 65536 = 4464, are all a 2-byte member can hold,
    // and the assignment's value is the stored one.
    EXPECT_EQ(eval("pt.x = 70000"), "4464"); // 70000 in 16 bits
    EXPECT_EQ(read16(t.m, 0x2010), 4464u);
    EXPECT_EQ(read32(t.m, 0x2012), 40u); // the next member untouched
    // a[3] is 30, so a[1] becomes 31.
    EXPECT_EQ(eval("a[1] = a[3] + 1"), "31");
    // pp->y sits at 0x2066 + 2 = 0x2068 and takes all four bytes of -1.
    EXPECT_EQ(eval("pp->y = -1"), "-1");
    EXPECT_EQ(read32(t.m, 0x2068), 0xFFFFFFFFu);
    std::string error;
    // With the last argument false, the evaluator refuses the assignment and n keeps its old
    // value.
    EXPECT_FALSE(e.evaluate("n = 1", Scope{}, error, false));
    EXPECT_EQ(error, "assignments are not allowed here");
    EXPECT_EQ(read32(t.m, 0x2000), uint32_t(-7));
}

TEST_F(ExpressionTest, ChildrenOfStructsArraysAndPointers) {
    std::string error;
    // Joins each child's name and formatted value with a space after each, so a single string
    // compares a whole list.
    const auto children = [&](std::string_view text) {
        std::string out;
        for (auto& [name, v] : e.children(*e.evaluate(text, Scope{}, error)))
            out += name + "=" + e.format(v) + " ";
        return out;
    };
    EXPECT_EQ(children("pt"), "x=-3 y=40 ");
    EXPECT_EQ(children("a"), "[0]=0 [1]=10 [2]=20 [3]=30 ");
    // A pointer has one child, named *, which is the pointed-to struct itself and so formats as
    // {...}.
    EXPECT_EQ(children("pp"), "*={...} ");
    // The pointer and array types have empty names. Their names are built from the target or
    // element type, plus the count for the array.
    EXPECT_EQ(types.name(3), "struct point *");
    EXPECT_EQ(types.name(7), "struct point [2]");
}

} // namespace
} // namespace orv::debug
