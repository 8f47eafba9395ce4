// orvdbg with the headless runner, end to end over the loopback link, and the runner's
// own answer to a break that no launcher can resume; orvdbg with a stand-in for the
// runner that lets another process try to take its place, drops the link, or ends
// without a word.
#include <gtest/gtest.h>

#include <filesystem>

#include "lib/testing/process.h"
#include "lib/testing/test_machine.h"

namespace orv {
namespace {

using test::Code;
using test::run_process;
using test::TempDir;

const std::string BIN = ORV_BIN_DIR;

// In function 0x1234: data word 42 at 0x2000, then lines 1, 2 and 3, then the end.
std::vector<uint8_t> marked_program() {
    Code code;
    code.op(Opcode::INIT_DATA).u16(0x2000).u16(4).bytes({42, 0, 0, 0});
    code.op(Opcode::FUNCTION_MARK).u24(0x1234);
    for (uint32_t line = 1; line <= 3; ++line) code.op(Opcode::LINE_MARK).u24(line);
    code.push(1).op(Opcode::EXIT);
    return test::program_bytes(code.data());
}

// orvdbg with the headless runner, the commands typed on its standard input.
test::ProcessResult run_orvdbg(const std::string& commands, const std::string& args) {
    return run_process("/bin/sh",
                       {"-c", "printf '" + commands + "' | " + BIN + "/orvdbg --headless " + args});
}

TEST(Orvdbg, StepsThroughAProgramInTheRunner) {
    TempDir dir;
    test::write_file(dir / "p.orv", marked_program());
    test::write_file(dir / "p.c",
                     {'o', 'n', 'e', '\n', 't', 'w', 'o', '\n', 't', 'h', 'r', 'e', 'e', '\n'});
    const test::ProcessResult result =
        run_orvdbg("x 0x2000 1\\nbogus\\nn\\nc\\n",
                   "--source " + (dir / "p.c").string() + " " + (dir / "p.orv").string());
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    const std::string expected = "break at line 1 in function 0x1234, frame_base 0x0000\n"
                                 "     1 | one\n"
                                 "(orvdbg) x 0x2000 1\n"
                                 "0x2000: 0x0000002a          42\n"
                                 "(orvdbg) bogus\n"
                                 "unknown command \"bogus\"; h lists the commands\n"
                                 "(orvdbg) n\n"
                                 "break at line 2 in function 0x1234, frame_base 0x0000\n"
                                 "     2 | two\n"
                                 "(orvdbg) c\n"
                                 "the simulator has ended\n";
    EXPECT_EQ(result.out, expected);
}

TEST(Orvdbg, TheMapBesideTheProgramNamesTheFunctionAndFindsItsSource) {
    TempDir dir;
    test::write_file(dir / "p.orv", marked_program());
    test::write_file(dir / "p.c", {'o', 'n', 'e', '\n', 't', 'w', 'o', '\n'});
    const std::string map = "4660 main " + (dir / "p.c").string() + "\n";
    test::write_file(dir / "p.map", std::vector<uint8_t>(map.begin(), map.end()));
    const test::ProcessResult result = run_orvdbg("n\\nq\\n", (dir / "p.orv").string());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "break at line 1 in main (p.c), frame_base 0x0000\n"
                          "     1 | one\n"
                          "(orvdbg) n\n"
                          "break at line 2 in main (p.c), frame_base 0x0000\n"
                          "     2 | two\n"
                          "(orvdbg) q\n"
                          "quitting: ending the simulator\n");
}

TEST(Orvdbg, RunsToAChosenLineAndQuits) {
    TempDir dir;
    test::write_file(dir / "p.orv", marked_program());
    const test::ProcessResult result =
        run_orvdbg("q\\n", "--stop-at 3 " + (dir / "p.orv").string());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "break at line 3 in function 0x1234, frame_base 0x0000\n"
                          "(orvdbg) q\n"
                          "quitting: ending the simulator\n");
}

TEST(RunnerBreaks, WithoutALauncherABreakEndsTheRunWithStatusFive) {
    TempDir dir;
    test::write_file(dir / "p.orv", marked_program());
    const test::ProcessResult stopped =
        run_process(BIN + "/orvrun", {"--stop-mode", "2", (dir / "p.orv").string()});
    EXPECT_EQ(stopped.status, 5);
    EXPECT_NE(stopped.err.find("debugger break at line 2"), std::string::npos) << stopped.err;
    // Mode -1 (the default) passes every marker; nothing listens on the port.
    const test::ProcessResult passed =
        run_process(BIN + "/orvrun", {"--launcher", "1", (dir / "p.orv").string()});
    EXPECT_EQ(passed.status, 0) << passed.err;
    EXPECT_NE(passed.err.find("no launcher"), std::string::npos) << passed.err;
}

// orvdbg copied into a folder of its own beside the stand-in runner (tests/orvdbg/
// fake_runner.cpp) named orvrun, run with --headless and the commands on its input.
test::ProcessResult run_orvdbg_with_stand_in(const std::string& script,
                                             const std::string& commands) {
    TempDir dir;
    const auto copy = std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy_file(BIN + "/orvdbg", dir / "orvdbg", copy);
    std::filesystem::copy_file(BIN + "/orvdbg_fake_runner", dir / "orvrun", copy);
    test::write_file(dir / "p.orv", marked_program());
    return run_process("/bin/sh", {"-c", "printf '" + commands + "' | ORV_FAKE_RUNNER=" + script +
                                             " " + (dir / "orvdbg").string() + " --headless " +
                                             (dir / "p.orv").string()});
}

// Another process connects to the debugger's port before the runner and makes up a
// start and a break: it is closed unheard, and the runner's own break is shown.
TEST(OrvdbgLink, OnlyTheProcessItStartedTakesTheLink) {
    const test::ProcessResult result = run_orvdbg_with_stand_in("impostor", "c\\n");
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out.find("31337"), std::string::npos) << result.out;
    EXPECT_EQ(result.out, "break at line 7 in function 0x0000, frame_base 0x0000\n"
                          "(orvdbg) c\n"
                          "the simulator has ended\n");
    EXPECT_NE(result.err.find("orvdbg: closed 1 connection to the debugger's port that did not "
                              "give the key: another process tried to take the place of orvrun"),
              std::string::npos)
        << result.err;
}

// The runner ends the link while it goes on, or ends without a word: orvdbg says so
// and ends, instead of waiting for it.
TEST(OrvdbgLink, ALinkThatEndsWithoutTheEndRecordIsReported) {
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"drop", "orvdbg: orvrun dropped the link: it no longer waits for the debugger and goes "
                 "on by itself\n"},
        {"vanish", "orvdbg: orvrun ended without saying so (exit status 3)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const test::ProcessResult result = run_orvdbg_with_stand_in(c.script, "");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.message);
    }
}

} // namespace
} // namespace orv
