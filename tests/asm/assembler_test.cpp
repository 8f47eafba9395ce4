// What the assembler emits for each form of statement.
#include <gtest/gtest.h>

#include "tests/asm/asm_test_support.h"

namespace orv::assembler::test {
namespace {

struct EncodingCase {
    const char* source;
    std::vector<uint8_t> code;
};

class Encoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(Encoding, EmitsExpectedBytes) {
    const auto result = assemble_text(GetParam().source);
    ASSERT_TRUE(result.ok()) << all_errors(result);
    EXPECT_EQ(code_of(result), GetParam().code) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    Statements, Encoding,
    ::testing::Values(
        EncodingCase{"NOP\nSPARE_NOP\nEXIT", {0x00, 0x44, 0x40}},
        EncodingCase{"\xEF\xBB\xBFNOP\r\nEXIT\r\n", {0x00, 0x40}}, // BOM and CR LF
        EncodingCase{"PUSH_BYTE 255\nPUSH_BYTE 'A'\nPUSH_BYTE '\\n'", {1, 255, 1, 65, 1, 10}},
        EncodingCase{"PUSH_WORD -32768\nPUSH_WORD 32767", {2, 0x00, 0x80, 2, 0xFF, 0x7F}},
        EncodingCase{
            "PUSH_DWORD -1\nPUSH_DWORD 0xFFFFFFFF\nPUSH_DWORD 0x12345678",
            {3, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0x78, 0x56, 0x34, 0x12}},
        EncodingCase{"LOAD_WORD 0x2001\nADDR_LOCAL 0xFFFF", {5, 0x01, 0x20, 0x19, 0xFF, 0xFF}},
        EncodingCase{"ENTER 13, 2\nLINE_MARK 0x123456", {0x3E, 13, 0, 2, 0x52, 0x56, 0x34, 0x12}},
        EncodingCase{"INIT_DATA 0x2000, 1, -1, \"ab\"", {0x41, 0, 0x20, 4, 0, 1, 0xFF, 'a', 'b'}},
        EncodingCase{"INIT_DATA 0x2000", {0x41, 0, 0x20, 0, 0}},
        EncodingCase{"SYS 0xB9\nsys 0xFF\nDrawLine\nwaitkey\nDropOne",
                     {0xB9, 0xFF, 0x96, 0x81, 0xD0}},
        EncodingCase{"push_byte 1\nPush_Word 2", {1, 1, 2, 2, 0}},
        EncodingCase{".byte 1, -128, 'x', \"hi\"\n.word 0xFFFF, -2\n.dword 7",
                     {1, 0x80, 'x', 'h', 'i', 0xFF, 0xFF, 0xFE, 0xFF, 7, 0, 0, 0}},
        // Labels are file offsets: the first instruction is at 16.
        EncodingCase{"top: JUMP top\nCALL end\nend:", {0x3B, 16, 0, 0, 0x3D, 24, 0, 0}},
        EncodingCase{"a: b: NOP\nJUMP_IF_ZERO b + 1\nJUMP_IF_NONZERO a - -2",
                     {0, 0x39, 17, 0, 0, 0x3A, 18, 0, 0}},
        // .equ: forward use, both spellings, expressions of names and labels.
        EncodingCase{
            "LOAD_BYTE BASE + 2\n.equ BASE 0x2000\n.equ END, BASE + (8 - 3)\nLOAD_BYTE END",
            {4, 0x02, 0x20, 4, 0x05, 0x20}},
        EncodingCase{".equ HERE, next\nJUMP HERE\nnext: NOP", {0x3B, 20, 0, 0, 0}},
        // Strings: GBK bytes scrambled with the key in force, the key as terminator.
        EncodingCase{"PUSH_STRING \"Ab\"", {0x0D, 'A', 'b', 0}},
        EncodingCase{"SET_STRING_KEY 0x55\nPUSH_STRING \"中\\x01\"\nPUSH_STRING \"\"",
                     {0x43, 0x55, 0x0D, 0xD6 ^ 0x55, 0xD0 ^ 0x55, 0x01 ^ 0x55, 0x55, 0x0D, 0x55}},
        EncodingCase{"PUSH_STRING \"\\\"\\\\;\\t\"", {0x0D, '"', '\\', ';', '\t', 0}},
        // A byte equal to the key in the text is fine: it is stored as 0.
        EncodingCase{"SET_STRING_KEY 'a'\nPUSH_STRING \"a\"", {0x43, 'a', 0x0D, 0, 'a'}}));

// .space hands out data-area addresses in source order; the names work like .equ
// names and the directive emits nothing.
INSTANTIATE_TEST_SUITE_P(
    Space, Encoding,
    ::testing::Values(
        EncodingCase{".space a, 4\n.space b, 2\n.space c 1\n.word a, b, c",
                     {0x00, 0x20, 0x04, 0x20, 0x06, 0x20}},
        // Used before the directive; a size from a later .equ and from an earlier name.
        EncodingCase{"LOAD_WORD buf + 1\n.space buf, LEN\n.equ LEN, 10\n"
                     ".space next, buf - 0x1FFF\n.space last, 1\n.word next, last",
                     {5, 0x01, 0x20, 0x0A, 0x20, 0x0B, 0x20}},
        // A label before .space labels the next statement that emits bytes.
        EncodingCase{"here: .space x, 2\nJUMP here\n.word x", {0x3B, 16, 0, 0, 0x00, 0x20}},
        // Inside a macro, with a name unique to each use.
        EncodingCase{".macro var size\n.space v\\@, size\nLOAD_WORD v\\@\n.endm\nvar 3\nvar 1",
                     {5, 0x00, 0x20, 5, 0x03, 0x20}},
        // The whole data area, 0x2000 to 0x6FFF, in two pieces.
        EncodingCase{".space a, 0x4FFF\n.space b, 1\n.word b", {0xFF, 0x6F}}));

TEST(Assembler, WritesHeaderMagicAndHeaderBytes) {
    auto result = assemble_text(".header 1, 2, \"ab\"\nEXIT");
    ASSERT_TRUE(result.ok()) << all_errors(result);
    const std::vector<uint8_t> header(result.image.begin(), result.image.begin() + 16);
    EXPECT_EQ(header,
              (std::vector<uint8_t>{'O', 'R', 'V', 0x12, 1, 2, 'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0}));
    result = assemble_text("");
    EXPECT_EQ(result.image.size(), 16u);
}

TEST(Assembler, ExpandsMacrosWithArgumentsAndUniqueLabels) {
    const auto result = assemble_text(".macro twice op, value\n"
                                      "again\\@: op value\n"
                                      "        op (value) + 1\n"
                                      "        JUMP again\\@\n"
                                      ".endm\n"
                                      "start: twice PUSH_BYTE, 5\n"
                                      "       twice PUSH_WORD, -1\n");
    ASSERT_TRUE(result.ok()) << all_errors(result);
    EXPECT_EQ(code_of(result), (std::vector<uint8_t>{1, 5, 1, 6, 0x3B, 16, 0, 0, 2, 0xFF, 0xFF, 2,
                                                     0, 0, 0x3B, 24, 0, 0}));
}

TEST(Assembler, IncludesFilesBesideTheIncludingFile) {
    const auto result =
        assemble_text(".include \"lib/defs.inc\"\nLOAD_BYTE VALUE\n",
                      {{"lib/defs.inc", ".equ VALUE, 0x2010\n.include \"more.inc\"\n"},
                       {"lib/more.inc", "NOP\n"}});
    ASSERT_TRUE(result.ok()) << all_errors(result);
    EXPECT_EQ(code_of(result), (std::vector<uint8_t>{0, 4, 0x10, 0x20}));
    EXPECT_EQ(result.files, (std::vector<std::string>{"test.s", "lib/defs.inc", "lib/more.inc"}));
}

TEST(Assembler, ListingShowsOffsetBytesAndSource) {
    const auto result = assemble_text("; start\nPUSH_BYTE 7\nPUSH_STRING \"0123456789\"\n");
    ASSERT_TRUE(result.ok()) << all_errors(result);
    const std::string listing = format_listing(result);
    EXPECT_NE(listing.find("000010  01 07 "), std::string::npos) << listing;
    EXPECT_NE(listing.find("PUSH_BYTE 7"), std::string::npos) << listing;
    // A long statement continues on the next line with the offset of its ninth byte.
    EXPECT_NE(listing.find("\n00001A  37 38 39 00 \n"), std::string::npos) << listing;
}

} // namespace
} // namespace orv::assembler::test
