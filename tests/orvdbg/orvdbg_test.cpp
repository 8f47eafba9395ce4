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
