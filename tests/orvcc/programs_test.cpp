// Small C programs compiled and run on the machine, each checked by the text it
// prints: statements, operators, pointers and arrays, structs, recursion,
// globals, strings, the preprocessor and the built-in functions.
#include <gtest/gtest.h>

#include "tests/orvcc/compiled_program.h"

namespace orv::test {
namespace {

// Each case pairs one C source with the exact text the screen must show after it runs. The name
// becomes the test's name through the lambda in each INSTANTIATE_TEST_SUITE_P and is what PrintTo
// prints, so it must be unique in its table and use only letters, digits and underscores. Cases
// that never call WaitKey keep the empty default for keys.
struct ProgramCase {
    const char* name;
    const char* source;
    const char* expected;  // the text screen, rows joined by '\n'
    const char* keys = ""; // device keys delivered one per WaitKey
};

// GoogleTest calls this to print a parameter in failure reports and test listings; printing only
// the name keeps the long source text out of them.
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

// The fixture adds nothing; each INSTANTIATE_TEST_SUITE_P below feeds one case table to both
// TEST_P bodies, so every case runs with and without optimisation.
class Programs : public ::testing::TestWithParam<ProgramCase> {};

// Compiles with the default options and runs to the end, feeding the case's keys. Only this
// optimised run also requires r.ended.
TEST_P(Programs, PrintTheExpectedText) {
    const ProgramCase& c = GetParam();
    // The empty braces leave the options at their defaults.
    const RunResult r = compile_and_run(c.source, {}, c.keys);
    ASSERT_TRUE(r.compiled.ok) << r.compiled.messages;
    EXPECT_TRUE(r.ended);
    // The generated assembly goes into the failure message so a wrong result can be traced to the
    // code that produced it.
    EXPECT_EQ(r.text, c.expected) << r.compiled.assembly;
    // Every statement leaves the evaluation stack as it found it.
    EXPECT_EQ(r.stack_depth, 0u) << r.compiled.assembly;
}

// The plain instruction forms of -O0 must compute exactly what the short ones do.
TEST_P(Programs, PrintTheSameWithoutOptimisation) {
    // Same checks as the optimised run, apart from r.ended.
    const ProgramCase& c = GetParam();
    // The fourth argument false is the only difference from the test above: it compiles without
    // optimisation, so both instruction forms must print the same text.
    const RunResult r = compile_and_run(c.source, {}, c.keys, false);
    ASSERT_TRUE(r.compiled.ok) << r.compiled.messages;
    EXPECT_EQ(r.text, c.expected) << r.compiled.assembly;
    EXPECT_EQ(r.stack_depth, 0u) << r.compiled.assembly;
}

// Worked examples: in while_do_for, s is 0+1+2+3+4 = 10, the do-while body runs once, so d is 1,
// and k takes 10, 7, 4, 1, so f grows 10, 107, 1074, 10741. In the switch case, f(3) matches no
// case, so it takes default (r = 99) and falls through into case 5, giving 199. In
// break_and_continue, the even values 0 to 8 sum to 20 and the loop breaks at i = 10.
const ProgramCase kStatements[] = {
    {"if_else_chain", R"(
int grade(int n) { if (n > 90) return 1; else if (n > 50) return 2; else return 3; }
int main() { PrintFormatted("%d%d%d", grade(95), grade(60), grade(7)); return 0; })",
     "123"},
    {"while_do_for", R"(
int main() {
    int i = 0, s = 0, d = 0, f = 0;
    while (i < 5) s += i++;
    do d++; while (d < 0);
    for (int k = 10; k > 0; k -= 3) f = f * 10 + k;
    PrintFormatted("%d %d %d", s, d, f);
    return 0;
})",
     "10 1 10741"},
    {"break_and_continue", R"(
int main() {
    int i, s = 0;
    for (i = 0; ; i++) {
        if (i % 2) continue;
        if (i > 8) break;
        s += i;
    }
    PrintFormatted("%d %d", s, i);
    return 0;
})",
     "20 10"},
    {"switch_fall_through_and_default", R"(
int f(int x) {
    int r = 0;
    switch (x) {
    case 1: r += 1;
    case 2: r += 10; break;
    case -70000: r = 7; break;
    default: r = 99;
    case 5: r += 100;
    }
    return r;
}
int main() { PrintFormatted("%d %d %d %d %d", f(1), f(2), f(-70000), f(3), f(5)); return 0; })",
     "11 10 7 199 100"},
    {"switch_on_an_expression_with_effects", R"(
int n;
int next() { return ++n; }
int main() {
    int hits = 0;
    switch (next() * 2) { case 1: hits = 1; break; case 2: hits = 2; break; case 4: hits = 4; }
    PrintFormatted("%d %d", hits, n);
    return 0;
})",
     "2 1"},
    {"goto_and_labels", R"(
int main() {
    int i = 0;
again:
    i++;
    if (i < 4) goto again;
    goto out;
    i = 100;
out:
    PrintFormatted("%d", i);
    return 0;
})",
     "4"},
    {"nested_blocks_shadow", R"(
int x = 1;
int main() {
    int x = 2;
    { int x = 3; PrintFormatted("%d", x); }
    PrintFormatted("%d", x);
    return 0;
})",
     "32"},
    {"return_from_main_ends_the_program", R"(
int main() { PrintFormatted("a"); return 0; PrintFormatted("b"); })",
     "a"},
};
// The lambda turns each case's name into the test's name suffix, so a failure names the program
// that failed.
INSTANTIATE_TEST_SUITE_P(Statements, Programs, ::testing::ValuesIn(kStatements),
                         [](const auto& info) { return std::string(info.param.name); });

// Expected values follow the machine's rules: 7 / -2 is -3 and 7 % -2 is 1 (truncation towards
// zero), and 1 << 33 prints 2, as for a shift count taken modulo 32. Plain char wraps like an
// unsigned byte: 250 + 10 gives 4 and (char)300 gives 44. struct S is 1+2+4+5 = 12 bytes with no
// padding, and a pointer is 2 bytes. In narrowing_at_return_and_increments the first row holds
// exactly 20 characters, so " 127 0" continues on the next row.
const ProgramCase kOperators[] = {
    {"arithmetic_and_precedence", R"(
int main() {
    int a = 7, b = -2;
    PrintFormatted("%d %d %d %d %d", a + b * 3, (a + b) * 3, a / b, a % b, -a / 2);
    return 0;
})",
     "1 15 -3 1 -3"},
    {"division_truncates_towards_zero", R"(
int main() { int a = -7, b = 2; PrintFormatted("%d %d %d %d", a / b, a % b, 7 / -2, 7 % -2); return 0; })",
     "-3 -1 -3 1"},
    {"bitwise_and_shifts", R"(
int main() {
    int a = 0x5A, b = 0x0F, n = -16;
    PrintFormatted("%d %d %d %d %d %d", a & b, a | b, a ^ b, ~a, n >> 2, 1 << 33);
    return 0;
})",
     "10 95 85 -91 -4 2"},
    {"comparisons_give_one_or_zero", R"(
int main() {
    int a = 3, b = 5;
    PrintFormatted("%d%d%d%d%d%d%d", a < b, a > b, a <= 3, a >= 4, a == 3, a != 3, !a);
    PrintFormatted(" %d", (a < b) + (b < a) + (a < b));
    return 0;
})",
     "1010100 2"},
    {"short_circuit_skips_side_effects", R"(
int n;
int bump() { n++; return 1; }
int main() {
    int r1 = 0 && bump(), r2 = 1 || bump(), r3 = 1 && bump(), r4 = 0 || bump();
    int x = 0;
    if (x != 0 && 10 / x > 1) n = 100;
    PrintFormatted("%d%d%d%d %d", r1, r2, r3, r4, n);
    return 0;
})",
     "0111 2"},
    {"conditional_and_comma", R"(
int main() {
    int a = 5, b, c;
    b = a > 3 ? a * 2 : -1;
    c = (a++, a + 10);
    PrintFormatted("%d %d %d", b, c, a < 0 ? 1 : a > 100 ? 2 : 3);
    return 0;
})",
     "10 16 3"},
    {"assignment_operators", R"(
int main() {
    int a = 10, b;
    a += 5; a -= 3; a *= 4; a /= 5; a %= 7; a <<= 3; a >>= 1; a |= 1; a &= 13; a ^= 6;
    b = a = 3;
    PrintFormatted("%d %d", a, b);
    return 0;
})",
     "3 3"},
    {"increment_and_decrement_both_ways", R"(
int main() {
    int i = 5, a, b, c, d;
    a = i++; b = i; c = --i; d = i--;
    PrintFormatted("%d %d %d %d %d", a, b, c, d, i);
    return 0;
})",
     "5 6 5 5 4"},
    {"narrow_types_wrap", R"(
int main() {
    char c = 250; short s = 32767; signed char sc = 127; unsigned short u = 65535;
    c += 10; s++; sc++; u++;
    char d = 255;
    PrintFormatted("%d %d %d %d %d %d", c, s, sc, u, ++d, (char)300);
    return 0;
})",
     "4 -32768 -128 0 0 44"},
    {"narrowing_at_return_and_increments", R"(
char low(int v) { return v; }
short half(int v) { return v; }
int main() {
    char c = 255; signed char s = -128; unsigned short u = 0;
    int a = c++, b = s--, d = u--;
    PrintFormatted("%d %d %d %d %d %d %d", low(300), half(98304), a, c, b, s, d);
    PrintFormatted(" %d", u);
    return 0;
})",
     "44 -32768 255 0 -128\n 127 0 65535"},
    {"overflow_wraps_like_the_machine", R"(
int main() {
    int big = 2147483647;
    PrintFormatted("%d\n%d", big + 1, -2147483647 - 1);
    return 0;
})",
     "-2147483648\n-2147483648"},
    {"constant_folding_matches_run_time", R"(
int main() {
    int z = 0, m1 = -1, minimum = -2147483647 - 1;
    PrintFormatted("%d %d ", 7 / 0 == 7 / z, 7 % 0 == 7 % z);
    PrintFormatted("%d %d", (-2147483647 - 1) / -1 == minimum / m1, 1 << 35 == 1 << (z + 35));
    return 0;
})",
     "1 1 1 1"},
    {"sizeof_of_types_and_expressions", R"(
struct S { char c; short s; int i; char name[5]; };
int main() {
    int a[3][4]; struct S s; char *p;
    PrintFormatted("%d %d %d %d %d %d", sizeof(int), sizeof(struct S), sizeof a, sizeof a[1],
                   sizeof p, sizeof s.name);
    return 0;
})",
     "4 12 48 16 2 5"},
};
// One suite per table keeps the case names grouped by topic in the test listing.
INSTANTIATE_TEST_SUITE_P(Operators, Programs, ::testing::ValuesIn(kOperators),
                         [](const auto& info) { return std::string(info.param.name); });

// Worked examples: in pointers_and_arrays, p = a + 1, so *(p + 2) is a[3] = 40 and p[1] is a[2],
// which becomes 3 + 30 = 33. In the two-dimensional case, m[i][3 - i] gives 3 + 12 + 21 = 36, and
// buf[5] is 0 because the rest of an initialised array is zeroed. In the struct case, the flat
// initialiser fills corner {5,6},{7,8}. The copy's corner[1].x becomes 17, giving area
// (17-5)*(8-6) = 24, while the original keeps 7. The escape string holds 9 bytes plus the
// terminator, so its sizeof is 10.
const ProgramCase kData[] = {
    {"pointers_and_arrays", R"(
int a[5] = {1, 2, 3, 4, 5};
int main() {
    int *p = a, *q = &a[4], s = 0;
    while (p <= q) s += *p++;
    p = a + 1;
    *(p + 2) = 40;
    p[1] += 30;
    PrintFormatted("%d %d %d %d", s, q - a, a[2], a[3]);
    return 0;
})",
     "15 4 33 40"},
    {"pointer_to_pointer_and_address_of", R"(
void set(int *p, int v) { *p = v; }
void swap(char **a, char **b) { char *t = *a; *a = *b; *b = t; }
int main() {
    int x = 1; char *s = "one", *t = "two";
    set(&x, 42);
    swap(&s, &t);
    PrintFormatted("%d %s %s", x, s, t);
    return 0;
})",
     "42 two one"},
    {"local_arrays_two_dimensions", R"(
int main() {
    int m[3][4], i, j, s = 0;
    for (i = 0; i < 3; i++) for (j = 0; j < 4; j++) m[i][j] = i * 10 + j;
    for (i = 0; i < 3; i++) s += m[i][3 - i];
    char buf[8] = "ab";
    PrintFormatted("%d %d %s%d", s, m[2][1], buf, buf[5]);
    return 0;
})",
     "36 21 ab0"},
    {"structs_nested_with_arrays", R"(
struct Point { int x, y; };
struct Shape { char name[6]; struct Point corner[2]; short tag; };
struct Shape shapes[2] = {{"box", {{1, 2}, {3, 4}}, 7}, {"dot", 5, 6, 7, 8, -1}};
int area(struct Shape *s) {
    return (s->corner[1].x - s->corner[0].x) * (s->corner[1].y - s->corner[0].y);
}
int main() {
    struct Shape copy;
    copy = shapes[1];
    copy.corner[1].x += 10;
    PrintFormatted("%s %d %d %s %d %d", shapes[0].name, area(&shapes[0]), shapes[1].tag,
                   copy.name, area(&copy), shapes[1].corner[1].x);
    return 0;
})",
     "box 4 -1 dot 24 7"},
    {"struct_pointer_walk", R"(
struct Node { int value; struct Node *next; };
struct Node nodes[3];
int main() {
    struct Node *n;
    int i, s = 0;
    for (i = 0; i < 3; i++) { nodes[i].value = i + 1; nodes[i].next = i < 2 ? &nodes[i + 1] : 0; }
    for (n = nodes; n; n = n->next) s = s * 10 + n->value;
    PrintFormatted("%d", s);
    return 0;
})",
     "123"},
    {"recursion", R"(
int fact(int n) { return n <= 1 ? 1 : n * fact(n - 1); }
int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
int even(int n);
int odd(int n) { return n == 0 ? 0 : even(n - 1); }
int even(int n) { return n == 0 ? 1 : odd(n - 1); }
int main() { PrintFormatted("%d %d %d%d", fact(10), fib(15), even(10), odd(7)); return 0; })",
     "3628800 610 11"},
    {"globals_with_initialisers", R"(
typedef struct { short a; char b; } Pair;
enum Colour { RED, GREEN = 5, BLUE };
static int counter = 3;
int table[] = {10, 20, 30, 40};
char word[] = "hey";
char *words[] = {"zero", "one", word};
int *middle = &table[2];
Pair pair = {-5, 'x'};
enum Colour colour = BLUE;
int main() {
    PrintFormatted("%d %d %d %s %s%c", counter, sizeof table / sizeof table[0], *middle,
                   words[1], words[2], pair.b);
    PrintFormatted("\n%d %d %d", pair.a, colour, GREEN);
    return 0;
})",
     "3 4 30 one heyx\n-5 6 5"},
    {"static_locals_keep_their_value", R"(
int count() { static int n = 10; return n++; }
int main() { count(); count(); PrintFormatted("%d", count()); return 0; })",
     "12"},
    {"chinese_strings_in_gbk", R"(
char greeting[] = "你好";
int main() {
    PrintFormatted("%d %d %d", sizeof greeting, greeting[0], StrLength("中文字"));
    return 0;
})",
     "5 196 6"},
    {"escapes", R"(
int main() {
    char s[] = "a\tb\\\"\x41\101\0z";
    PrintFormatted("%d %d %d %d %d %d %d", s[1], s[3], s[4], s[5], s[6], s[7], sizeof s);
    return 0;
})",
     "9 92 34 65 65 0 10"},
};
// The GBK case depends on each of these characters taking two bytes: "你好" is 4 bytes plus the
// terminator, giving 5, and StrLength counts 6 bytes for three characters.
INSTANTIATE_TEST_SUITE_P(Data, Programs, ::testing::ValuesIn(kData),
                         [](const auto& info) { return std::string(info.param.name); });

const ProgramCase kPreprocessorAndBuiltins[] = {
    {"macros_and_conditionals", R"(
#include "morvane.h"
#define SQUARE(x) ((x) * (x))
#define CAT(a, b) a##b
#define STR(x) #x
#define LIMIT 3
#if defined(LIMIT) && LIMIT > 2
#define MODE 1
#elif LIMIT
#define MODE 2
#else
#error no limit
#endif
#ifndef KEY_ENTER
#error the header was not read
#endif
#undef LIMIT
#ifdef LIMIT
#define MODE 3
#endif
int main() {
    int CAT(my, var) = SQUARE(1 + 2);
    PrintFormatted("%d %d %s %d %d", myvar, MODE, STR(a + b), KEY_ENTER, __LINE__);
    return 0;
})",
     "9 1 a + b 13 23"},
    {"variadic_macros_and_includes", R"(
#include "morvane.h"
#define SHOW(...) PrintFormatted(__VA_ARGS__)
#define FIELD(s, name) s.name
#define MAKE_NAME(a, b) a##_##b
int MAKE_NAME(total, count) = 3;
int main() {
    struct DateTime t;
    t.year = 2024;
    SHOW("%d %d %d", FIELD(t, year), total_count, sizeof t);
    return 0;
})",
     "2024 3 8"},
    {"builtins_with_results", R"(
#include "morvane.h"
int main() {
    char buf[20];
    StrCopy(buf, "abc");
    StrConcat(buf, "def");
    FormatToString(buf + 6, "%d", 42);
    PrintFormatted("%s %d %d %d", buf, StrLength(buf), AbsValue(-9), IsDigit('7') != 0);
    PrintFormatted(" %d %c", StrCompare("a", "b"), CharToUpper('q'));
    return 0;
})",
     "abcdef42 8 9 1 -1 Q"},
    {"keys_reach_the_program", R"(
#include "morvane.h"
int main() {
    int k = WaitKey();
    if (k == KEY_ENTER) PrintFormatted("enter");
    k = WaitKey();
    PrintFormatted(" %c", k);
    return 0;
})",
     "enter a", "\ra"},
};
// The name and the values are on separate lines only for width; this is the same pattern as the
// other instantiations.
INSTANTIATE_TEST_SUITE_P(PreprocessorAndBuiltins, Programs,
                         ::testing::ValuesIn(kPreprocessorAndBuiltins),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks pixel bytes rather than text. Each pixel row takes 20 bytes, and the expected values put
// the leftmost pixel of a byte in its high bit.
TEST(ProgramScreen, DrawingFunctionsReachScreenMemory) {
    const RunResult r = compile_and_run(R"(
#include "morvane.h"
int main() {
    int x;
    FillBox(8, 2, 15, 2, MODE_SCREEN | MODE_SET);
    for (x = 8; x < 160; x += 40) DrawPoint(x, 79, POINT_SCREEN | MODE_SET);
    return 0;
})");
    // The program prints nothing, so compiling is the only precondition.
    ASSERT_TRUE(r.compiled.ok) << r.compiled.messages;
    // Checking the size first keeps the indexing below within r.screen.
    ASSERT_EQ(r.screen.size(), PIXEL_REGION_SIZE);
    // FillBox covers x 8 to 15 on row 2, which is exactly byte 2 * 20 + 1, so the whole byte is
    // set; the byte for x 0 to 7 must stay clear.
    EXPECT_EQ(r.screen[2 * 20 + 1], 0xFF);
    EXPECT_EQ(r.screen[2 * 20 + 0], 0x00);
    // Points at x = 8, 48, 88 and 128 fall in bytes 1, 6, 11 and 16 of row 79, each at bit 0x80.
    for (int x = 8; x < 160; x += 40) EXPECT_EQ(r.screen[79 * 20 + x / 8], 0x80) << x;
    // Byte 2 of row 79 lies between two points and must stay untouched.
    EXPECT_EQ(r.screen[79 * 20 + 2], 0x00);
}

} // namespace
} // namespace orv::test
