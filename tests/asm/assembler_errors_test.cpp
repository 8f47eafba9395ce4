// Errors of the assembler: each with its line and column, all of a file in one
// run, and no image when there is any.
#include <gtest/gtest.h>

#include "tests/asm/asm_test_support.h"

namespace orv::assembler::test {
namespace {

// One case is a source text and the single error it must produce. The line and column of that
// error are 1-based positions in test.s.
struct ErrorCase {
    const char* source;
    int line;
    int column;
    // This text is matched as a substring, so a case need not spell out the whole message or any
    // hint that follows it.
    const char* message; // a part of the message
};

// A parameterized fixture; the three INSTANTIATE_TEST_SUITE_P lists below supply its cases.
class Errors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, ReportsPositionAndMessage) {
    const auto& c = GetParam();
    const auto result = assemble_text(c.source);
    // The assert stops the case before errors[0] is read when the count is not exactly one, and it
    // prints every error that was found.
    ASSERT_EQ(result.errors.size(), 1u) << c.source << "\n" << all_errors(result);
    const Diagnostic& d = result.errors[0];
    EXPECT_EQ(d.file, "test.s");
    EXPECT_EQ(d.line, c.line) << format_diagnostic(d);
    EXPECT_EQ(d.column, c.column) << format_diagnostic(d);
    EXPECT_NE(d.message.find(c.message), std::string::npos) << format_diagnostic(d);
    // An image with any error is empty, without even the 16-byte header.
    EXPECT_TRUE(result.image.empty());
}

// Columns point at the offending operand or name, not the statement start: in "JUMP 0x1000000" the
// operand begins at column 6. Statements rejected for their arity or shape, such as "NOP 1",
// report column 1.
INSTANTIATE_TEST_SUITE_P(
    Statements, Errors,
    ::testing::Values(ErrorCase{"NOP\nFROB 1", 2, 1, "unknown instruction"},
                      ErrorCase{"PUSH_BYTE 256", 1, 11, "out of range for u8"},
                      ErrorCase{"PUSH_BYTE -1", 1, 11, "out of range for u8"},
                      ErrorCase{"PUSH_WORD 32768", 1, 11, "out of range for s16"},
                      ErrorCase{"LOAD_BYTE 0x10000", 1, 11, "out of range for u16"},
                      ErrorCase{"JUMP 0x1000000", 1, 6, "out of range for u24"},
                      ErrorCase{"PUSH_DWORD 0x100000000", 1, 12, "out of range for u32"},
                      ErrorCase{"ENTER 5, 300", 1, 10, "out of range for u8"},
                      ErrorCase{"SYS 0x7F", 1, 5, "system-function code"},
                      ErrorCase{".byte 256", 1, 7, "out of range"},
                      ErrorCase{"  JUMP nowhere", 1, 8, "undefined symbol 'nowhere'"},
                      ErrorCase{"x: NOP\nx: NOP", 2, 1, "already defined at test.s:1"},
                      ErrorCase{".equ A, B\n.equ B, A", 1, 6, "in terms of itself"},
                      ErrorCase{"NOP 1", 1, 1, "takes no operands"},
                      ErrorCase{"PUSH_BYTE", 1, 1, "expected 1 operand"},
                      ErrorCase{"ENTER 1", 1, 1, "expected 2 operands"},
                      ErrorCase{"PUSH_BYTE 1,", 1, 12, "missing operand"},
                      ErrorCase{"PUSH_BYTE \"a\"", 1, 11, "string literal is not allowed"},
                      ErrorCase{"PUSH_STRING 5", 1, 13, "needs a string literal"},
                      ErrorCase{"PUSH_STRING \"ab\\0c\"", 1, 13, "zero byte"},
                      ErrorCase{"PUSH_STRING \"ok \U0001F600\"", 1, 17,
                                "U+1F600 has no GB2312/GBK code"},
                      ErrorCase{"PUSH_STRING \"open", 1, 13, "missing closing quote"},
                      ErrorCase{"PUSH_BYTE 'ab'", 1, 11, "exactly one character"},
                      ErrorCase{"PUSH_BYTE 12z", 1, 11, "malformed number"},
                      ErrorCase{"PUSH_BYTE 1 $", 1, 13, "unexpected character"},
                      ErrorCase{"PUSH_BYTE (1", 1, 11, "missing ')'"},
                      ErrorCase{"PUSH_BYTE 1 2", 1, 13, "unexpected '2'"},
                      ErrorCase{".header 1,2,3,4,5,6,7,8,9,10,11,12,13", 1, 1, "at most 12 bytes"},
                      ErrorCase{"NoOp", 1, 1, "unknown instruction"},
                      ErrorCase{".equ 5", 1, 1, "needs a name and a value"},
                      ErrorCase{".include \"missing.inc\"", 1, 10, "cannot read include file"},
                      ErrorCase{".macro m\nNOP", 1, 1, "has no .endm"},
                      ErrorCase{".endm", 1, 1, ".endm without .macro"},
                      ErrorCase{".macro m a\n.endm\nm", 3, 1, "takes 1 arguments, 0 given"},
                      ErrorCase{".macro PUSH_BYTE\n.endm", 1, 8, "is an instruction"},
                      ErrorCase{".macro sys\n.endm", 1, 8, "is an instruction"}));

// The data area runs from 0x2000 to 0x6FFF. After 0x4000 and 0xFFF bytes, 'c' starts at 0x6FFF
// with one byte left for its two. The size limit 20480 is 0x5000, so 0x5001 fails.
INSTANTIATE_TEST_SUITE_P(
    Space, Errors,
    ::testing::Values(
        ErrorCase{".space a, 0x4000\n.space b, 0xFFF\n.space c, 2", 3, 1,
                  "the data area is full: 'c' needs 2 bytes from 0x6FFF"},
        ErrorCase{".space a, 0x5001", 1, 11, "a .space reserves 1 to 20480 bytes"},
        ErrorCase{".space a, 0", 1, 11, "a .space reserves 1 to 20480 bytes"},
        ErrorCase{".space a, -4", 1, 11, "a .space reserves 1 to 20480 bytes"},
        ErrorCase{".space a", 1, 1, ".space needs a name and a size"},
        ErrorCase{".space \"a\", 1", 1, 1, ".space needs a name and a size"},
        ErrorCase{".space a, 1\n.space a, 2", 2, 8, "'a' is already defined at test.s:1"},
        ErrorCase{".equ a, 1\n.space a, 2", 2, 8, "'a' is already defined at test.s:1"},
        ErrorCase{".space a, b\n.space b, 1", 1, 11, "'b' gets its address from a later .space"},
        ErrorCase{".space a, n\n.equ n, b + 1\n.space b, 1", 2, 9,
                  "'b' gets its address from a later .space"},
        ErrorCase{".space a, missing", 1, 11, "undefined symbol 'missing'"}));

// Unknown names with the nearest known name, or none when nothing is close.
INSTANTIATE_TEST_SUITE_P(
    Suggestions, Errors,
    ::testing::Values(
        ErrorCase{"PUSH_BYT 1", 1, 1, "'PUSH_BYT'; did you mean 'PUSH_BYTE'?"},
        ErrorCase{"push_bytte 1", 1, 1, "did you mean 'PUSH_BYTE'?"},
        ErrorCase{"WaitKye", 1, 1, "did you mean 'WaitKey'?"},
        ErrorCase{"drawlien", 1, 1, "did you mean 'DrawLine'?"},
        ErrorCase{".wrod 1", 1, 1, "did you mean '.word'?"},
        ErrorCase{".spcae a, 1", 1, 1, "did you mean '.space'?"},
        ErrorCase{".macro twice x\n.endm\ntwcie 1", 3, 1, "did you mean 'twice'?"},
        ErrorCase{"loop: NOP\nJUMP lop", 2, 6, "undefined symbol 'lop'; did you mean 'loop'?"},
        ErrorCase{"Loop: NOP\nJUMP loop", 2, 6, "did you mean 'Loop'?"},
        ErrorCase{".equ COUNTER, 1\nPUSH_BYTE COUNTRE", 1 + 1, 11, "did you mean 'COUNTER'?"},
        ErrorCase{".space buffer, 8\nLOAD_BYTE bufer", 2, 11, "did you mean 'buffer'?"},
        ErrorCase{"NoOp", 1, 1, "several system-function codes carry this name"}));

// Names far from every known one get no hint.
TEST(AssemblerErrors, NoHintWhenNothingIsClose) {
    // Each source is either far from every known name or, for NoOp, reported as a name several
    // codes carry. Either way its one error has no hint.
    for (const char* source : {"FROB", "XY 1", "NoOp", "here: NOP\nJUMP elsewhere", "XYZZY"}) {
        const auto result = assemble_text(source);
        ASSERT_EQ(result.errors.size(), 1u) << source;
        EXPECT_EQ(result.errors[0].message.find("did you mean"), std::string::npos)
            << all_errors(result);
    }
}

// Each hint compares the name with every known one, so only the first 100 errors
// of a run get one.
TEST(AssemblerErrors, HintsStopAfterTheFirstHundred) {
    // Each of the 80 pairs makes two errors that could be hinted: a misspelled instruction, and an
    // undefined label close to 'loop'. That gives 160 errors in all.
    std::string source = "loop: NOP\n";
    for (int i = 0; i < 80; ++i) source += "PUSH_BYT 1\nJUMP lop\n";
    const auto result = assemble_text(source);
    ASSERT_EQ(result.errors.size(), 160u);
    int hinted = 0;
    for (const auto& error : result.errors)
        if (error.message.find("; did you mean") != std::string::npos) ++hinted;
    // Only the first 100 errors are hinted, so the last 60 carry no suggestion.
    EXPECT_EQ(hinted, 100) << all_errors(result);
}

TEST(AssemblerErrors, ReportsEveryErrorOfTheFileInOrder) {
    const auto result = assemble_text("PUSH_BYTE 300\n"
                                      "FROB\n"
                                      "JUMP missing\n"
                                      "PUSH_STRING \"\\q\"\n"
                                      "EXIT\n");
    ASSERT_EQ(result.errors.size(), 4u) << all_errors(result);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(result.errors[i].line, i + 1);
    EXPECT_TRUE(result.image.empty());
}

// Only the second use fails, because 999 is out of range for PUSH_BYTE's byte operand.
TEST(AssemblerErrors, ErrorInsideMacroNamesTheUse) {
    const auto result = assemble_text(".macro put v\n  PUSH_BYTE v\n.endm\nput 1\nput 999\n");
    ASSERT_EQ(result.errors.size(), 1u) << all_errors(result);
    EXPECT_EQ(result.errors[0].line, 2);
    EXPECT_NE(result.errors[0].message.find("in macro 'put' used at test.s:5"), std::string::npos)
        << all_errors(result);
}

TEST(AssemblerErrors, ErrorInIncludedFileNamesThatFile) {
    const auto result = assemble_text(".include \"a.inc\"\n", {{"a.inc", "NOP\nBAD\n"}});
    ASSERT_EQ(result.errors.size(), 1u) << all_errors(result);
    EXPECT_EQ(format_diagnostic(result.errors[0]).rfind("a.inc:2:1: ", 0), 0u)
        << all_errors(result);
}

// a.inc includes itself, and the test expects exactly one error for that cycle.
TEST(AssemblerErrors, IncludeCycleIsReported) {
    const auto result = assemble_text(".include \"a.inc\"\n", {{"a.inc", ".include \"a.inc\"\n"}});
    ASSERT_EQ(result.errors.size(), 1u) << all_errors(result);
    EXPECT_NE(result.errors[0].message.find("includes itself"), std::string::npos);
}

} // namespace
} // namespace orv::assembler::test
