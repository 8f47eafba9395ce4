// orvdbg end to end with the headless runner as its debug adapter, on C programs
// compiled with -g; and the runner's own answer to a line-marker break that no launcher
// can resume.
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

// Lines as numbered here are the lines the tests name.
const char* const kSum = R"(int total;
int a[4];

int add(int x, int y) {
    int r = x + y;
    return r;
}

int main(void) {
    int i;
    for (i = 0; i < 4; i++) {
        a[i] = add(i, 10);
        total += a[i];
    }
    PrintFormatted("%d", total);
    return 0;
}
)";

// A folder with the C program compiled by orvcc -g (NAME.orv, NAME.dbg).
class CompiledProgram {
public:
    CompiledProgram(const std::string& source, const std::string& name = "sum") {
        const std::string c = (dir / (name + ".c")).string();
        test::write_file(c, std::vector<uint8_t>(source.begin(), source.end()));
        program = (dir / (name + ".orv")).string();
        const test::ProcessResult compiled = run_process(BIN + "/orvcc", {"-g", c, "-o", program});
        EXPECT_EQ(compiled.status, 0) << compiled.err;
    }
    // orvdbg --headless on the program, with the commands on its standard input.
    test::ProcessResult debug(const std::string& commands, const std::string& options = "",
                              const std::string& orvdbg = BIN + "/orvdbg") {
        test::write_file(dir / "commands", std::vector<uint8_t>(commands.begin(), commands.end()));
        return run_process("/bin/sh",
                           {"-c", "timeout 60 " + orvdbg + " --headless " + options + " " +
                                      program + " < " + (dir / "commands").string()});
    }

    TempDir dir;
    std::string program;
};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A conditional breakpoint on a function; the frames, arguments, locals and globals
// there; finish back into the caller; the end of the program and how the runner says
// it ended.
TEST(Orvdbg, StopsAtAConditionalBreakpointAndShowsTheFrames) {
    CompiledProgram p(kSum);
    const test::ProcessResult r = p.debug("break add if x == 2\n"
                                          "continue\n"
                                          "bt\n"
                                          "info args\n"
                                          "info locals\n"
                                          "p total\n"
                                          "up\n"
                                          "p i\n"
                                          "finish\n"
                                          "info breakpoints\n"
                                          "delete\n"
                                          "c\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "entry, at 0x000010\n"
                     "(orvdbg) break add if x == 2\n"
                     "breakpoint 1 at sum.c:5, 0x000020\n"
                     "(orvdbg) continue\n"
                     "breakpoint 1, add at sum.c:5\n"
                     "     5 |     int r = x + y;\n"
                     "(orvdbg) bt\n"
                     "*#0  add at sum.c:5\n"
                     " #1  main at sum.c:12\n"
                     "(orvdbg) info args\n"
                     "x = 2\n"
                     "y = 10\n"
                     "(orvdbg) info locals\n"
                     "r = 11\n"
                     "(orvdbg) p total\n"
                     "total = 21\n"
                     "(orvdbg) up\n"
                     "#1  main at sum.c:12\n"
                     "    12 |         a[i] = add(i, 10);\n"
                     "(orvdbg) p i\n"
                     "i = 2\n"
                     "(orvdbg) finish\n"
                     "finish, main at sum.c:12\n"
                     "    12 |         a[i] = add(i, 10);\n"
                     "(orvdbg) info breakpoints\n"
                     "Num  Type        Disp  What\n"
                     "1    breakpoint  keep  add (at sum.c:5, 0x000020)\n"
                     "        stop only if x == 2\n"
                     "        hit 1 time\n"
                     "(orvdbg) delete\n"
                     "(orvdbg) c\n"
                     "orvrun: the program ended after 170 steps and 0 ms\n"
                     "the program has ended with status 0\n"
                     "(orvdbg) \n");
}

// A watchpoint stops after the instruction that wrote it, with the old and new value and
// the writing line; print, set var and x/N look at and change memory.
TEST(Orvdbg, WatchpointsAndMemory) {
    CompiledProgram p(kSum);
    const test::ProcessResult r = p.debug("b sum.c:13\n"
                                          "c\n"
                                          "delete 1\n"
                                          "watch total\n"
                                          "c\n"
                                          "c\n"
                                          "x/4 &a\n"
                                          "x/2 0x2000\n"
                                          "x 0x2004 1\n"
                                          "x/8b 0x2004\n"
                                          "set var total = 100\n"
                                          "p total + a[1]\n"
                                          "set var a[3] = -1\n"
                                          "x/1 &a[3]\n"
                                          "q\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string expected_stops = "(orvdbg) c\n"
                                       "watchpoint 2 (total): 0 \xE2\x86\x92 10, written at "
                                       "sum.c:13, main at sum.c:13\n"
                                       "    13 |         total += a[i];\n"
                                       "(orvdbg) c\n"
                                       "watchpoint 2 (total): 10 \xE2\x86\x92 21, written at "
                                       "sum.c:13, main at sum.c:13\n";
    EXPECT_TRUE(has(r.out, expected_stops)) << r.out;
    EXPECT_TRUE(has(r.out, "(orvdbg) x/4 &a\n"
                           "0x2004: 0x0000000a          10\n"
                           "0x2008: 0x0000000b          11\n"
                           "0x200c: 0x00000000           0\n"
                           "0x2010: 0x00000000           0\n"))
        << r.out;
    EXPECT_TRUE(has(r.out, "(orvdbg) x/2 0x2000\n"
                           "0x2000: 0x00000015          21\n"
                           "0x2004: 0x0000000a          10\n"))
        << r.out;
    EXPECT_TRUE(has(r.out, "(orvdbg) x 0x2004 1\n0x2004: 0x0000000a          10\n(orvdbg)"))
        << r.out;
    EXPECT_TRUE(has(r.out, "(orvdbg) x/8b 0x2004\n0x2004: 0a 00 00 00 0b 00 00 00\n")) << r.out;
    EXPECT_TRUE(has(r.out, "(orvdbg) p total + a[1]\ntotal + a[1] = 111\n")) << r.out;
    EXPECT_TRUE(has(r.out, "(orvdbg) x/1 &a[3]\n0x2010: 0xffffffff          -1\n")) << r.out;
}

// Steps by line into and over calls, by instruction, the older o and b LINE, a temporary
// breakpoint, and run again once the program has ended.
TEST(Orvdbg, StepsAndRunsAgain) {
    CompiledProgram p(kSum);
    const test::ProcessResult r = p.debug("n\n"
                                          "n\n"
                                          "s\n"
                                          "o\n"
                                          "stepi\n"
                                          "b 15\n"
                                          "c\n"
                                          "tbreak add\n"
                                          "c\n"
                                          "run\n"
                                          "info b\n"
                                          "q\n");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* part : {
             "(orvdbg) n\nnext, main at sum.c:11\n",
             "(orvdbg) n\nnext, main at sum.c:12\n",
             "(orvdbg) s\nstep, add at sum.c:5\n",
             "(orvdbg) o\nnext, add at sum.c:6\n     6 |     return r;\n",
             "(orvdbg) stepi\nstepi, add at sum.c:",
             "(orvdbg) c\nbreakpoint 1, main at sum.c:15\n",
             "(orvdbg) c\norvrun: the program ended after 170 steps and 0 ms\n"
             "the program has ended with status 0\n",
             "(orvdbg) run\nstarting the program again\n"
             "temporary breakpoint 2, add at sum.c:5\n",
             "(orvdbg) info b\nNum  Type        Disp  What\n"
             "1    breakpoint  keep  sum.c:15 (0x",
         })
        EXPECT_TRUE(has(r.out, part)) << part << "\n----\n" << r.out;
    EXPECT_FALSE(has(r.out, "2    breakpoint  del")) << r.out;
}

// --stop-at runs to a line of the program's source before the first prompt.
TEST(Orvdbg, StopAtRunsToALineFirst) {
    CompiledProgram p(kSum);
    const test::ProcessResult r = p.debug("p total\n", "--stop-at 13");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "entry, at 0x000010\n"
                     "temporary breakpoint 1 at sum.c:13, 0x00006b\n"
                     "temporary breakpoint 1, main at sum.c:13\n"
                     "    13 |         total += a[i];\n"
                     "(orvdbg) p total\n"
                     "total = 0\n"
                     "(orvdbg) \n");
}

// The runner's options reach it as launch arguments: a time limit ends a program that
// never ends by itself, and the runner's status says so.
TEST(Orvdbg, PassesRunnerOptionsAsLaunchArguments) {
    CompiledProgram p("int main(void) {\n    int n = 0;\n    for (;;)\n        n++;\n}\n", "loop");
    const test::ProcessResult r = p.debug("c\n", "--time 0.5 --seed 7 --keys 100:A");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "the program has ended with status 3\n")) << r.out;
    EXPECT_TRUE(has(r.out, "time limit reached: 500 ms")) << r.out;
    const test::ProcessResult bad = p.debug("c\n", "--keys 100:NoSuchKey");
    EXPECT_EQ(bad.status, 1) << bad.out;
    EXPECT_TRUE(has(bad.err, "orvdbg: keys: ")) << bad.err;
}

// Mistakes at the prompt are answered and the session goes on; without the runner
// beside it orvdbg says so and fails.
TEST(Orvdbg, RefusalsAndAMissingAdapter) {
    CompiledProgram p(kSum);
    const test::ProcessResult r =
        p.debug("bogus\np total\nb nothere\nb sum.c:100\nwatch r\ninfo locals\nframe 5\nc\n"
                "p total\n");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* part : {
             "(orvdbg) bogus\nunknown command \"bogus\"; help lists the commands\n",
             "(orvdbg) b nothere\nbreakpoint 1 pending: ",
             "(orvdbg) b sum.c:100\nbreakpoint 2 pending: ",
             "(orvdbg) watch r\ncannot watch r: ",
             "(orvdbg) frame 5\nno frame 5: the frames are 0 to 0\n",
             "(orvdbg) p total\nthe program has ended; run starts it again\n",
         })
        EXPECT_TRUE(has(r.out, part)) << part << "\n----\n" << r.out;

    // orvdbg alone in a folder: no orvrun beside it.
    TempDir alone;
    std::filesystem::copy_file(BIN + "/orvdbg", alone / "orvdbg");
    const test::ProcessResult missing = p.debug("q\n", "", (alone / "orvdbg").string());
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(has(missing.err, "orvdbg: cannot start " + (alone / "orvrun").string()))
        << missing.err;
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

} // namespace
} // namespace orv
