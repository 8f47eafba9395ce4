// What the debugger accepts at a break and how it shows breaks and data.
#include <gtest/gtest.h>

#include "apps/orvdbg/commands.h"

namespace orv::debugger {
namespace {

TEST(DebuggerCommands, ParseAndResumeModes) {
    const struct {
        const char* text;
        bool valid;
        CommandKind kind;
        std::optional<int32_t> mode;
    } cases[] = {
        {"c", true, CommandKind::Continue, -1},       {"n", true, CommandKind::NextLine, -2},
        {" o ", true, CommandKind::NextLineHere, 0},  {"b 30", true, CommandKind::RunToLine, 30},
        {"b 0x10", true, CommandKind::RunToLine, 16}, {"x 0x2000", true, CommandKind::Examine, {}},
        {"x 8192 2", true, CommandKind::Examine, {}}, {"q", true, CommandKind::Quit, {}},
        {"h", true, CommandKind::Help, {}},           {"", false, CommandKind::Help, {}},
        {"b", false, CommandKind::Help, {}},          {"b 0", false, CommandKind::Help, {}},
        {"b 16777216", false, CommandKind::Help, {}}, {"b 3x", false, CommandKind::Help, {}},
        {"x", false, CommandKind::Help, {}},          {"x 0x2000 0", false, CommandKind::Help, {}},
        {"c now", false, CommandKind::Help, {}},      {"step", false, CommandKind::Help, {}},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse_command(c.text);
        EXPECT_EQ(parsed.command.has_value(), c.valid) << c.text;
        if (!parsed.command) {
            EXPECT_FALSE(parsed.error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(parsed.command->kind, c.kind) << c.text;
        EXPECT_EQ(resume_mode(*parsed.command), c.mode) << c.text;
    }
    EXPECT_EQ(parse_command("x 8192 2").command->count, 2u);
    EXPECT_EQ(parse_command("x 0x2000").command->count, 4u);
}

TEST(DebuggerDisplay, BreaksAndDataWords) {
    BreakReport report;
    report.line = 2;
    report.word = 0x12343F00;
    report.data.assign(0x5000, 0);
    report.data[4] = 0xFF;
    report.data[5] = 0xFF;
    report.data[6] = 0xFF;
    report.data[7] = 0xFF;
    EXPECT_EQ(describe_break(report, {"int a;", "a = 1;"}),
              "break at line 2 in function 0x1234, frame_base 0x3f00\n     2 | a = 1;\n");
    EXPECT_EQ(describe_break(report, {}),
              "break at line 2 in function 0x1234, frame_base 0x3f00\n");
    EXPECT_EQ(examine(report, 0x2000, 2), "0x2000: 0x00000000           0\n"
                                          "0x2004: 0xffffffff          -1\n");
    EXPECT_EQ(examine(report, 0x6FFE, 1),
              "the data area is 0x2000-0x6fff: 1 words from 0x6ffe leave it\n");
    EXPECT_NE(examine(report, 0x1FFC, 1).find("leave it"), std::string::npos);
    EXPECT_EQ(examine(report, 0x6FFC, 1), "0x6ffc: 0x00000000           0\n");
    EXPECT_EQ(examine(BreakReport{}, 0x2000, 1), "no data report yet\n");
}

// The data area's bounds, as the texts name them.
TEST(DebuggerDisplay, TextsNameTheDataArea) {
    EXPECT_EQ(parse_command("x 0x2000 0").error,
              "x needs an address (0x2000-0x6fff) and a count of 1-1024");
    EXPECT_NE(help_text().find("of the data area from ADDR (0x2000-0x6fff)\nq "), std::string::npos)
        << help_text();
}

TEST(DebuggerDisplay, FunctionMapNamesTheFunction) {
    const FunctionMap map = parse_function_map("1 skip_spaces src/calc.c\n"
                                               "not a line\n"
                                               "0x1234 main /home/a b/calc.c\n"
                                               "70000 too_big x.c\n"
                                               "7 bare\n");
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at(1).file, "src/calc.c");
    EXPECT_EQ(map.at(0x1234).file, "/home/a b/calc.c");
    EXPECT_EQ(map.at(7).name, "bare");
    EXPECT_EQ(map.at(7).file, "");

    BreakReport report;
    report.line = 2;
    report.word = 0x12343F00;
    EXPECT_EQ(describe_break(report, {"int a;", "a = 1;"}, &map.at(0x1234)),
              "break at line 2 in main (calc.c), frame_base 0x3f00\n     2 | a = 1;\n");
    EXPECT_EQ(describe_break(report, {}, &map.at(7)),
              "break at line 2 in bare, frame_base 0x3f00\n");
}

} // namespace
} // namespace orv::debugger
