// orvrun --warn: each likely mistake of a program is reported once per instruction,
// with its address and name, and a clean program gets no warning.
#include <gtest/gtest.h>

#include "lib/testing/process.h"
#include "lib/testing/test_machine.h"

namespace orv::test {
namespace {

const std::string kRunner = std::string(ORV_BIN_DIR) + "/orvrun";

// The warning lines of a run of the code with --warn.
std::string warnings_of(const Code& code, const TempDir& dir) {
    write_file(dir / "p.orv", program_bytes(code.data()));
    const ProcessResult result =
        run_process(kRunner, {"--warn", "--quiet", "--steps", "10000", "--root",
                              dir.path().string(), (dir / "p.orv").string()});
    return result.err;
}

TEST(OrvrunWarnings, EachMistakeOnceWithItsAddressAndInstruction) {
    struct Case {
        const char* name;
        Code code;
        std::string expected; // the whole of standard error
    };
    Case cases[] = {
        {"a division by zero, reported once in a loop",
         Code().push(7).push(0).op(Opcode::DIV).sys(0xD0).op(Opcode::JUMP).u24(CODE_START),
         "orvrun: warning: pc 0x0001A DIV: division by zero\n"},
        {"a remainder by an immediate zero",
         Code().push(7).op(Opcode::MOD_IMM).u16(0).push(1).op(Opcode::EXIT),
         "orvrun: warning: pc 0x00015 MOD_IMM: division by zero\n"},
        {"a pop from the empty stack",
         Code().sys(0xD0).push(1).op(Opcode::EXIT), // DropOne
         "orvrun: warning: pc 0x00010 DropOne: the evaluation stack was popped below its "
         "bottom\n"},
        {"an unassigned instruction and an unassigned system function",
         Code().byte(0x60).byte(0xE0).push(1).op(Opcode::EXIT),
         "orvrun: warning: pc 0x00010 0x60: an unassigned code, executed as nothing\n"
         "orvrun: warning: pc 0x00011 0xE0: an unassigned code, executed as nothing\n"},
        {"a clean program", Code().push(6).push(3).op(Opcode::DIV).push(1).op(Opcode::EXIT), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        EXPECT_EQ(warnings_of(c.code, dir), c.expected);
    }
}

TEST(OrvrunWarnings, RefusedFileOpensSayWhy) {
    Code code;
    code.op(Opcode::INIT_DATA).u16(0x3000).u16(23);
    for (char c : std::string("none.dat\0r\0x\0..\\up.dat\0", 23)) code.byte(uint8_t(c));
    code.push(0x3000).push(0x3009).sys(0xAE); // "none.dat" with "r": missing
    code.push(0x3000).push(0x300B).sys(0xAE); // with the mode "x"
    code.push(0x300D).push(0x3009).sys(0xAE); // "..\up.dat": outside the root
    code.push(1).op(Opcode::EXIT);
    TempDir dir;
    const std::string err = warnings_of(code, dir);
    EXPECT_NE(err.find("FileOpen: the file was not opened: \"none.dat\" does not exist"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("FileOpen: the file was not opened: the mode is not one of"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("is outside the root folder or not a valid name"), std::string::npos) << err;
}

TEST(OrvrunWarnings, StringsWithoutAnEndAreReported) {
    // All of memory filled with 'A' (the fill of the upper part, stack ring included,
    // comes last, over the slots the first one used), then StrLength of 0x2020 whose
    // slot holds no zero byte either: its scan runs to the bound.
    Code code;
    code.push(0).push(0x41).push(0x2000).sys(0xAC);      // MemFill(0, 'A', 0x2000)
    code.push(0x2000).push(0x41).push(0xE000).sys(0xAC); // MemFill(0x2000, 'A', 0xE000)
    const uint32_t length_at = code.here();
    code.push(0x41412020).sys(0x84).sys(0xD0); // StrLength(0x2020), DropOne
    code.push(1).op(Opcode::EXIT);
    TempDir dir;
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "orvrun: warning: pc 0x%05X StrLength: the string at 0x2020 has no "
                  "terminator: its scan stops at 65,536 bytes\n",
                  length_at + 5);
    EXPECT_EQ(warnings_of(code, dir), expected);
}

} // namespace
} // namespace orv::test
