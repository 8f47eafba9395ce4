// Bounds on what macro uses may produce: macros that each use the next one twice
// double the text at every level, and the run stops with an error at the use.
#include <gtest/gtest.h>

#include "tests/asm/asm_test_support.h"

namespace orv::assembler::test {
namespace {

// Macros m0 ... m<levels>: m0 is `body`, every other one uses the one before twice.
std::string chain_definitions(int levels, const std::string& body) {
    std::string source = ".macro m0\n" + body + "\n.endm\n";
    for (int i = 1; i <= levels; ++i) {
        const std::string inner = "m" + std::to_string(i - 1);
        source += ".macro m" + std::to_string(i) + "\n" + inner + "\n" + inner + "\n.endm\n";
    }
    return source;
}

// The chain and a use of m<levels> on line levels * 4 + 5, after a NOP.
std::string doubling_chain(int levels, const std::string& body) {
    return chain_definitions(levels, body) + "NOP\n  m" + std::to_string(levels) + "\n";
}

int last_line(int levels) { return levels * 4 + 5; }

TEST(MacroBounds, ChainWithinTheBoundsExpandsFully) {
    const auto result = assemble_text(doubling_chain(10, "NOP"));
    ASSERT_TRUE(result.ok()) << all_errors(result);
    EXPECT_EQ(code_of(result).size(), 1u + 1024u);
}

// 1001 uses of a macro of 1000 lines, at the top level: short lines with little
// macro context, so the line count is what stops them, at the last use.
std::string many_uses() {
    std::string source = ".macro a\n";
    for (int i = 0; i < 1000; ++i) source += "NOP\n";
    source += ".endm\n";
    for (int i = 0; i < 1001; ++i) source += "  a\n";
    return source;
}

struct TooLargeCase {
    const char* name;
    std::string source;
    int line; // of the use
    const char* macro;
};

class TooLargeExpansion : public ::testing::TestWithParam<TooLargeCase> {};

TEST_P(TooLargeExpansion, StopsWithOneErrorAtTheUse) {
    const TooLargeCase& c = GetParam();
    const auto result = assemble_text(c.source);
    ASSERT_EQ(result.errors.size(), 1u) << all_errors(result).substr(0, 2000);
    const Diagnostic& d = result.errors[0];
    EXPECT_EQ(d.line, c.line) << format_diagnostic(d);
    EXPECT_EQ(d.column, 3) << format_diagnostic(d);
    EXPECT_NE(d.message.find("macro '" + std::string(c.macro) +
                             "' expands to more than 1000000 lines or 64 MiB of text"),
              std::string::npos)
        << format_diagnostic(d);
    EXPECT_TRUE(result.image.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Uses, TooLargeExpansion,
    ::testing::Values(
        // 2^30 lines, each carrying thirty levels of macro context.
        TooLargeCase{"ChainOfThirty", doubling_chain(30, "NOP"), last_line(30), "m30"},
        // 2^17 lines of 1000 characters: the text is what stops it.
        TooLargeCase{"LongLines", doubling_chain(17, "NOP ;" + std::string(995, 'x')),
                     last_line(17), "m17"},
        TooLargeCase{"ManyUses", many_uses(), 1002 + 1001, "a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MacroBounds, ErrorNamesTheOutermostUse) {
    const auto result = assemble_text(chain_definitions(30, "NOP") + ".macro outer\nm30\n.endm\n" +
                                      "PUSH_BYTE 1\n  outer\nPUSH_BYTE 999\n");
    ASSERT_EQ(result.errors.size(), 1u) << all_errors(result).substr(0, 2000);
    EXPECT_EQ(result.errors[0].line, last_line(30) + 3) << format_diagnostic(result.errors[0]);
    EXPECT_NE(result.errors[0].message.find("macro 'outer' expands"), std::string::npos)
        << format_diagnostic(result.errors[0]);
}

TEST(MacroBounds, ProgramLargerThanCodeAddressesIsAnError) {
    // 4096 lines of 4096 bytes: the last one crosses 16 MiB.
    const auto result =
        assemble_text(doubling_chain(12, ".byte \"" + std::string(4096, 'z') + "\""));
    ASSERT_EQ(result.errors.size(), 1u) << all_errors(result).substr(0, 2000);
    const Diagnostic& d = result.errors[0];
    EXPECT_EQ(d.line, 2) << format_diagnostic(d);
    EXPECT_NE(d.message.find("the program grows past 16 MiB here"), std::string::npos)
        << format_diagnostic(d).substr(0, 300);
    EXPECT_NE(d.message.find("(in macro 'm0' used at test.s:"), std::string::npos);
    EXPECT_TRUE(result.image.empty());
}

} // namespace
} // namespace orv::assembler::test
