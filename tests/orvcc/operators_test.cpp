// Every operator of the compiler's table computes one value whichever way the
// compiler gets it: folded by the parser, folded by #if, and by the machine with
// both operands in variables, with the constant on the left (the mirrored forms),
// on the right (the immediate forms and the operands that change nothing), as a
// compound assignment and as a condition, optimised and not. Also the lexer's
// longest-match reading of operator spellings.
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "lib/cc/operators.h"
#include "lib/cc/token.h"
#include "tests/orvcc/compiled_program.h"

namespace orv::test {
namespace {

using orv::cc::Op;
using orv::cc::operator_info;

// Operands where the machine's rules matter: zero, both signs, a shift count past
// 32, both sides of the 16-bit immediate range and the least int.
const char* const kValues[] = {"0", "1", "-1", "-7", "33", "-32768", "65536", "0x80000000"};

// A program of checks, each comparing a constant the compiler folds with the value
// the machine computes. It prints "same", or the first case that differs as "case N".
class CheckProgram {
public:
    void statement(const std::string& text) { body_ += "    " + text + "\n"; }

    void check(const std::string& folded, const std::string& computed, const std::string& what) {
        body_ +=
            "    check(" + std::to_string(cases_.size()) + ", " + folded + ", " + computed + ");\n";
        cases_.push_back(what);
    }

    // The folding of #if: the sign and the low bit of `folded` as #if sees them.
    void check_preprocessor(const std::string& folded, const std::string& computed,
                            const std::string& what) {
        const std::string n = std::to_string(cases_.size());
        defines_ += "#if " + folded + " < 0\n#define S" + n + " -1\n#elif " + folded +
                    " > 0\n#define S" + n + " 1\n#else\n#define S" + n + " 0\n#endif\n" + "#if " +
                    folded + " & 1\n#define B" + n + " 1\n#else\n#define B" + n + " 0\n#endif\n";
        check("S" + n + " * 2 + B" + n, "sign(" + computed + ") * 2 + ((" + computed + ") & 1)",
              what + ", #if");
    }

    std::string source() const {
        std::string values;
        for (const char* v : kValues) values += std::string(values.empty() ? "" : ", ") + v;
        return defines_ + "int v[] = {" + values + "};\nint bad = -1;\n" +
               "void check(int k, int expected, int got) {\n"
               "    if (expected != got && bad < 0) bad = k;\n}\n"
               "int sign(int x) { return x < 0 ? -1 : x > 0; }\n"
               "int main(void) {\n    int t;\n" +
               body_ +
               "    if (bad < 0) PrintFormatted(\"same\");\n"
               "    else PrintFormatted(\"case %d\", bad);\n"
               "    return 0;\n}\n";
    }

    // The program's output, with a failing case named.
    std::string describe(const std::string& text) const {
        if (text.rfind("case ", 0) != 0) return text;
        const size_t k = std::stoul(text.substr(5));
        return k < cases_.size() ? cases_[k] : text;
    }

private:
    std::string defines_, body_;
    std::vector<std::string> cases_;
};

void expect_same_both_ways(const CheckProgram& program) {
    const std::string source = program.source();
    for (const bool optimize : {true, false}) {
        const RunResult r = compile_and_run(source, {}, {}, optimize);
        ASSERT_TRUE(r.compiled.ok) << r.compiled.messages;
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.text, "same") << (optimize ? "optimised: " : "not optimised: ")
                                  << program.describe(r.text);
    }
}

// A row of the operator table with its name.
struct Row {
    Op op;
    const char* name;
};
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

std::vector<Row> binary_operators() {
    static const char* const names[] = {
#define ORV_TEST_OPERATOR_NAME(name, ...) #name,
        ORV_CC_OPERATORS(ORV_TEST_OPERATOR_NAME)
#undef ORV_TEST_OPERATOR_NAME
    };
    std::vector<Row> rows;
    for (size_t k = 1; k < std::size(orv::cc::kOperators); ++k)
        if (orv::cc::kOperators[k].precedence > 0)
            rows.push_back({static_cast<Op>(k), names[k - 1]});
    return rows;
}

class BinaryOperator : public ::testing::TestWithParam<Row> {};

TEST_P(BinaryOperator, GivesOneValueFoldedAndAtRunTime) {
    const std::string o(operator_info(GetParam().op).spelling);
    const std::string assign(operator_info(GetParam().op).assignment);
    CheckProgram program;
    for (size_t i = 0; i < std::size(kValues); ++i) {
        for (size_t j = 0; j < std::size(kValues); ++j) {
            const std::string a = std::string("(") + kValues[i] + ")";
            const std::string b = std::string("(") + kValues[j] + ")";
            const std::string x = "v[" + std::to_string(i) + "]";
            const std::string y = "v[" + std::to_string(j) + "]";
            const std::string folded = "(" + a + " " + o + " " + b + ")";
            const std::string what = std::string(kValues[i]) + " " + o + " " + kValues[j];
            program.check(folded, x + " " + o + " " + y, what + ", variables");
            program.check(folded, a + " " + o + " " + y, what + ", constant left");
            program.check(folded, x + " " + o + " " + b, what + ", constant right");
            const std::string truth = "(" + folded + " != 0)";
            program.check(truth, "(" + x + " " + o + " " + y + " ? 1 : 0)", what + ", condition");
            program.check(truth, "(" + a + " " + o + " " + y + " ? 1 : 0)",
                          what + ", condition, constant left");
            program.check(truth, "(" + x + " " + o + " " + b + " ? 1 : 0)",
                          what + ", condition, constant right");
            if (!assign.empty()) {
                program.statement("t = " + x + "; t " + assign + " " + y + ";");
                program.check(folded, "t", what + ", " + assign + " variable");
                program.statement("t = " + x + "; t " + assign + " " + b + ";");
                program.check(folded, "t", what + ", " + assign + " constant");
            }
            program.check_preprocessor(folded, x + " " + o + " " + y, what);
        }
    }
    expect_same_both_ways(program);
}

INSTANTIATE_TEST_SUITE_P(Table, BinaryOperator, ::testing::ValuesIn(binary_operators()),
                         [](const auto& info) { return std::string(info.param.name); });

// Each pair of binary operators groups as C's precedence levels say, in the parser
// and in #if. A wrong grouping makes an array size negative or raises #error.
TEST(BinaryOperators, GroupByCPrecedence) {
    // From the loosest level to the tightest.
    const char* const levels[] = {"||",    "&&",        "|",     "^",   "&",
                                  "== !=", "< > <= >=", "<< >>", "+ -", "* / %"};
    std::vector<std::pair<std::string, size_t>> ops; // spelling, level
    for (size_t level = 0; level < std::size(levels); ++level) {
        std::istringstream spellings(levels[level]);
        for (std::string o; spellings >> o;) ops.emplace_back(o, level);
    }
    const char* const triples[][3] = {{"6", "3", "2"}, {"1", "0", "5"}, {"-9", "4", "1"}};
    std::string source;
    int k = 0;
    for (const auto& [o1, p1] : ops) {
        for (const auto& [o2, p2] : ops) {
            for (const auto& t : triples) {
                const std::string a = t[0], b = t[1], c = t[2];
                const std::string plain = a + " " + o1 + " " + b + " " + o2 + " " + c;
                // Equal levels group from the left.
                const std::string grouped =
                    p1 >= p2 ? "(" + a + " " + o1 + " " + b + ") " + o2 + " " + c
                             : a + " " + o1 + " (" + b + " " + o2 + " " + c + ")";
                const std::string n = std::to_string(k++);
                source += "int c" + n + "[(" + plain + ") == (" + grouped + ") ? 1 : -1];\n";
                source +=
                    "#if (" + plain + ") != (" + grouped + ")\n#error " + plain + "\n#endif\n";
            }
        }
    }
    source += "int main(void) { return 0; }\n";
    const auto r = orv::cc::compile(source, "test.c", test_options());
    EXPECT_TRUE(r.ok) << r.messages.substr(0, 2000);
}

TEST(PrefixOperators, GiveOneValueFoldedAndAtRunTime) {
    CheckProgram program;
    for (const std::string prefix : {"-", "~", "!", "+"}) {
        for (size_t i = 0; i < std::size(kValues); ++i) {
            const std::string folded = "(" + prefix + "(" + kValues[i] + "))";
            const std::string x = "v[" + std::to_string(i) + "]";
            const std::string what = prefix + kValues[i];
            program.check(folded, prefix + x, what);
            program.check("(" + folded + " != 0)", "(" + prefix + x + " ? 1 : 0)",
                          what + ", condition");
            program.check_preprocessor(folded, prefix + x, what);
        }
    }
    expect_same_both_ways(program);
}

TEST(OperatorSpellings, AreReadLongestFirst) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens; // spelled; "op=" marks a compound assignment
    };
    const Case cases[] = {
        {"a<<=b>>=c", {"a", "<<=", "b", ">>=", "c"}},
        {"a+++b", {"a", "++", "+", "b"}},
        {"a-->b", {"a", "--", ">", "b"}},
        {"a->b-c", {"a", "->", "b", "-", "c"}},
        {"a&&&b", {"a", "&&", "&", "b"}},
        {"a|||b", {"a", "||", "|", "b"}},
        {"a!==b", {"a", "!=", "=", "b"}},
        {"a<=<b", {"a", "<=", "<", "b"}},
        {"a*=*b/=~c%=!d", {"a", "*=", "*", "b", "/=", "~", "c", "%=", "!", "d"}},
        {"a&=b|=c^=d", {"a", "&=", "b", "|=", "c", "^=", "d"}},
    };
    for (const Case& c : cases) {
        orv::cc::Diagnostics diagnostics;
        const int file = diagnostics.add_file("test.c", c.text);
        const orv::cc::Tokens tokens = orv::cc::lex(c.text, file, diagnostics);
        std::vector<std::string> spelled;
        for (const auto& t : tokens)
            if (t.kind != orv::cc::TokenKind::End) spelled.push_back(t.text);
        EXPECT_EQ(spelled, c.tokens) << c.text;
        // Each operator token names its row: the spelling (or its "op=") read back.
        for (const auto& t : tokens) {
            if (t.kind != orv::cc::TokenKind::Punct || t.op == Op::None) continue;
            const auto& info = operator_info(t.op);
            EXPECT_EQ(t.text, t.compound ? info.assignment : info.spelling) << c.text;
        }
    }
}

} // namespace
} // namespace orv::test
