// The debug information of an assembled program (orvasm -g): a statement line entry
// for every instruction line, from the main file, included files and macro bodies;
// no entry for data or directives; every label and .space name as a symbol.
#include <gtest/gtest.h>

#include <filesystem>

#include "lib/asm/debug_file.h"
#include "tests/asm/asm_test_support.h"

namespace orv::assembler::test {
namespace {

using debuginfo::LineEntry;

// The main file (test.s), lines numbered:
//  1 .include "lib.s"
//  2 .space table, 8
//  3 start:  PUSH_BYTE 1
//  4         CALL helper
//  5 data:   .byte 1, 2, 3
//  6
//  7         twice
//  8   SYS 0xD0 ; a system function by its code
//  9 EXIT
// 10 end:
// and lib.s, with a macro that uses the other one:
//  1 ; helpers
//  2 .macro twice
//  3     NOP
//  4   NOP
//  5 .endm
//  6 .macro thrice
//  7     twice
//  8     NOP
//  9 .endm
// 10 helper: ENTER 5, 0
// 11         thrice
// 12         RETURN
const char* const kMain = ".include \"lib.s\"\n"
                          ".space table, 8\n"
                          "start:  PUSH_BYTE 1\n"
                          "        CALL helper\n"
                          "data:   .byte 1, 2, 3\n"
                          "\n"
                          "        twice\n"
                          "  SYS 0xD0 ; a system function by its code\n"
                          "EXIT\n"
                          "end:\n";
const char* const kLib = "; helpers\n"
                         ".macro twice\n    NOP\n  NOP\n.endm\n"
                         ".macro thrice\n    twice\n    NOP\n.endm\n"
                         "helper: ENTER 5, 0\n        thrice\n        RETURN\n";

TEST(AssemblyDebugInfo, EveryInstructionLineHasAStatementEntry) {
    const AssemblyResult result = assemble_text(kMain, {{"lib.s", kLib}});
    ASSERT_TRUE(result.ok()) << all_errors(result);
    const debuginfo::DebugInfo info = assembly_debug_info(result);
    ASSERT_EQ(info.sources.size(), 2u);
    EXPECT_TRUE(info.sources[0].absolute.ends_with("/test.s")) << info.sources[0].absolute;
    EXPECT_TRUE(info.sources[1].absolute.ends_with("/lib.s")) << info.sources[1].absolute;
    // From offset 16: lib.s's ENTER (4 bytes), the three NOPs of its macro use (one line,
    // where the use stands), RETURN; then PUSH_BYTE 1 (2), CALL (4), three data bytes
    // (no entry), the two NOPs of the use on line 7, SYS and EXIT.
    // [low, high, source, line, column, statement]
    using Row = std::tuple<uint32_t, uint32_t, int32_t, uint32_t, uint32_t, bool>;
    const std::vector<Row> expected = {{16, 20, 1, 10, 9, true}, {20, 23, 1, 11, 9, true},
                                       {23, 24, 1, 12, 9, true}, {24, 26, 0, 3, 9, true},
                                       {26, 30, 0, 4, 9, true},  {33, 35, 0, 7, 9, true},
                                       {35, 36, 0, 8, 3, true},  {36, 37, 0, 9, 1, true}};
    std::vector<Row> rows;
    for (const LineEntry& e : info.lines)
        rows.emplace_back(e.low, e.high, e.source, e.line, e.column, e.statement);
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(info.program_hash,
              debuginfo::program_hash(std::string_view(
                  reinterpret_cast<const char*>(result.image.data()), result.image.size())));
    // The data line has no code to stop at: a breakpoint there goes to the macro use.
    const LineEntry* after_data = info.statement_at_or_after(0, 5);
    ASSERT_NE(after_data, nullptr);
    EXPECT_EQ(after_data->low, 33u);
    // The listing still shows the macro bodies' own lines.
    bool body_line_listed = false;
    for (const ListingEntry& entry : result.listing)
        if (entry.offset == 33 && entry.size == 1 && entry.line == 3) body_line_listed = true;
    EXPECT_TRUE(body_line_listed);
}

TEST(AssemblyDebugInfo, LabelsAndSpaceNamesAreSymbols) {
    const AssemblyResult result = assemble_text(kMain, {{"lib.s", kLib}});
    ASSERT_TRUE(result.ok()) << all_errors(result);
    const debuginfo::DebugInfo info = assembly_debug_info(result);
    std::vector<std::tuple<std::string, uint32_t, bool>> symbols;
    for (const debuginfo::Symbol& s : info.symbols) symbols.emplace_back(s.name, s.address, s.code);
    // Labels in source order (lib.s is read at line 1), then the .space names.
    const std::vector<std::tuple<std::string, uint32_t, bool>> expected = {
        {"helper", 16, true},
        {"start", 24, true},
        {"data", 30, true},
        {"end", 37, true},
        {"table", 0x2000, false}};
    EXPECT_EQ(symbols, expected);
}

TEST(AssemblyDebugInfo, PlacedSourcesAreRelativeToTheDebugFile) {
    AssemblyResult result = assemble_text("NOP\n");
    ASSERT_TRUE(result.ok()) << all_errors(result);
    result.files = {"/project/src/main.s", "/project/include/defs.inc"};
    debuginfo::DebugInfo info = assembly_debug_info(result);
    place_debug_info(info, "/project/build/game.orv", "/project/build/game.dbg");
    EXPECT_EQ(info.program, "game.orv");
    ASSERT_EQ(info.sources.size(), 2u);
    EXPECT_EQ(info.sources[0].path, "../src/main.s");
    EXPECT_EQ(info.sources[0].absolute, "/project/src/main.s");
    EXPECT_EQ(info.sources[1].path, "../include/defs.inc");
    EXPECT_EQ(debug_file_path("out/game.orv"), "out/game.dbg");
    EXPECT_EQ(debug_file_path("game"), "game.dbg");
}

} // namespace
} // namespace orv::assembler::test
