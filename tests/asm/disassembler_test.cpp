// What the disassembler writes for the cases that need care: labels, strings
// and keys, codes without a name and bytes that do not decode.
#include <gtest/gtest.h>

#include "lib/asm/disassembler.h"

namespace orv::assembler::test {
namespace {

std::vector<uint8_t> image_of(std::vector<uint8_t> code) {
    std::vector<uint8_t> image(16 + code.size(), 0);
    image[0] = 'O';
    image[1] = 'R';
    image[2] = 'V';
    image[3] = 0x12;
    for (size_t i = 0; i < code.size(); ++i) image[16 + i] = code[i];
    return image;
}

std::string body_of(const std::vector<uint8_t>& code) {
    const auto text = disassemble(image_of(code));
    if (!text) return "<rejected>";
    // Drop the comment line and the empty line after it.
    const size_t start = text->find("\n\n");
    return start == std::string::npos ? *text : text->substr(start + 2);
}

struct DisassemblyCase {
    std::vector<uint8_t> code;
    const char* text;
};

class Disassembly : public ::testing::TestWithParam<DisassemblyCase> {};

TEST_P(Disassembly, WritesExpectedSource) { EXPECT_EQ(body_of(GetParam().code), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Disassembly,
    ::testing::Values(
        // A jump to an instruction start gets a label; one into an operand a number.
        DisassemblyCase{{0x3B, 0x10, 0, 0, 0x3D, 0x11, 0, 0},
                        "L0010:\n        JUMP L0010\n        CALL 0x000011\n"},
        DisassemblyCase{{0x02, 0x00, 0x80, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x3E, 9, 0, 1},
                        "        PUSH_WORD -32768\n        PUSH_DWORD -1\n        ENTER 9, 1\n"},
        // NoOp codes are written by number, unassigned codes as .byte.
        DisassemblyCase{{0xB9, 0x9A, 0xD2, 0x54, 0x7F, 0x96},
                        "        SYS 0xB9\n        SYS 0x9A\n        .byte 0xD2\n"
                        "        .byte 0x54\n        .byte 0x7F\n        DrawLine\n"},
        // Strings are decoded with the key set before them in code order.
        DisassemblyCase{{0x43, 0x20, 0x0D, 'h' ^ 0x20, 0x00, 0xD6 ^ 0x20, 0xD0 ^ 0x20, 0x20},
                        "        SET_STRING_KEY 0x20\n        PUSH_STRING \"h 中\"\n"},
        DisassemblyCase{{0x0D, '"', '\\', 0x01, 0xFF, 0x81, 0x00},
                        "        PUSH_STRING \"\\\"\\\\\\x01\\xFF\\x81\"\n"},
        // A string without its terminator, and operands past the end, become .byte.
        DisassemblyCase{{0x00, 0x0D, 'a', 'b'}, "        NOP\n        .byte 0x0D, 0x61, 0x62\n"},
        DisassemblyCase{{0x03, 1, 2}, "        .byte 0x03, 0x01, 0x02\n"},
        DisassemblyCase{{0x41, 0, 0x20, 3, 0, 1, 2},
                        "        .byte 0x41, 0x00, 0x20, 0x03, 0x00, "
                        "0x01, 0x02\n"},
        DisassemblyCase{{0x41, 0, 0x20, 2, 0, 1, 2}, "        INIT_DATA 0x2000, 0x01, 0x02\n"}));

TEST(Disassembler, RejectsFilesThatAreNotPrograms) {
    std::vector<uint8_t> image = image_of({});
    EXPECT_TRUE(disassemble(image).has_value());
    image.pop_back();
    EXPECT_FALSE(disassemble(image).has_value());
    image = image_of({0x40});
    image[3] = 0x13;
    EXPECT_FALSE(disassemble(image).has_value());
}

TEST(Disassembler, WritesNonZeroHeaderBytes) {
    auto image = image_of({0x40});
    image[15] = 0xAB;
    const auto text = disassemble(image);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(".header 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, "
                         "0x00, 0xAB\n"),
              std::string::npos)
        << *text;
}

TEST(Disassembler, ListingShowsOffsetsAndBytes) {
    DisassembleOptions options;
    options.listing = true;
    const auto text = disassemble(image_of({0x01, 0x07, 0x40}), options);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("PUSH_BYTE 7"), std::string::npos);
    EXPECT_NE(text->find("; 000010: 01 07\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("; 000012: 40\n"), std::string::npos) << *text;
}

} // namespace
} // namespace orv::assembler::test
