// The runner's contract: exit statuses, step limit, seed, memory and state dumps,
// trace and statistics, run as a process.
#include <gtest/gtest.h>

#include "lib/testing/process.h"

namespace orv::test {
namespace {

const std::string kRunner = std::string(ORV_BIN_DIR) + "/orvrun";

// SET_FRAME_TOP 0x2100; PUSH_BYTE 7; CALL 0x1A; EXIT; ENTER 9,1; LOAD_LOCAL_DWORD 5; RETURN
const std::vector<uint8_t> kCallProgram = {0x3C, 0x00, 0x21, 0x01, 0x07, 0x3D, 0x1A, 0x00, 0x00,
                                           0x40, 0x3E, 0x09, 0x00, 0x01, 0x10, 0x05, 0x00, 0x3F};
// JUMP 0x10: loops for ever.
const std::vector<uint8_t> kLoopProgram = {0x3B, 0x10, 0x00, 0x00};
// WaitKey
const std::vector<uint8_t> kWaitProgram = {0x81};

TEST(Orvrun, ProgramThatEndsExitsZeroAndDumpsItsState) {
    TempDir dir;
    write_file(dir / "p.orv", program_bytes(kCallProgram));
    const ProcessResult r =
        run_process(kRunner, {"--dump-state", (dir / "s.json").string(), "--dump-memory",
                              (dir / "m.bin").string(), (dir / "p.orv").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string state = read_text(dir / "s.json");
    EXPECT_NE(state.find("\"steps\": 7"), std::string::npos) << state;
    EXPECT_NE(state.find("\"running\": false"), std::string::npos) << state;
    EXPECT_NE(state.find("\"stack_index\": 4"), std::string::npos) << state;
    EXPECT_NE(state.find("\"frame_top\": 8448"), std::string::npos) << state; // 0x2100
    EXPECT_NE(state.find("\"pc\": 26"), std::string::npos) << state;          // after EXIT
    const std::vector<uint8_t> memory = read_file(dir / "m.bin");
    ASSERT_EQ(memory.size(), 65536u);
    EXPECT_EQ(memory[0x2100], 0x19);
    EXPECT_EQ(memory[0x2105], 7);
    EXPECT_EQ(memory[0x7600], 7);
}

TEST(Orvrun, StepLimitStopsARunningProgramWithStatusThree) {
    TempDir dir;
    write_file(dir / "p.orv", program_bytes(kLoopProgram));
    const ProcessResult r =
        run_process(kRunner, {"--steps", "0x100", "--dump-state", (dir / "s.json").string(),
                              (dir / "p.orv").string()});
    EXPECT_EQ(r.status, 3) << r.err;
    const std::string state = read_text(dir / "s.json");
    EXPECT_NE(state.find("\"steps\": 256"), std::string::npos) << state;
    EXPECT_NE(state.find("\"running\": true"), std::string::npos) << state;
}

TEST(Orvrun, WaitingForAKeyThatNeverComesGivesStatusFour) {
    TempDir dir;
    write_file(dir / "p.orv", program_bytes(kWaitProgram));
    const ProcessResult r =
        run_process(kRunner, {"--steps", "100000", "--dump-state", (dir / "s.json").string(),
                              (dir / "p.orv").string()});
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(read_text(dir / "s.json").find("\"waiting_for_key\": true"), std::string::npos);
}

TEST(Orvrun, SeedIsSetAfterInitialisation) {
    TempDir dir;
    // Random; EXIT. The generator's state after one draw depends only on the seed, so
    // two runs with the same seed leave the same value on the stack.
    write_file(dir / "p.orv", program_bytes({0x90, 0x40}));
    std::vector<std::vector<uint8_t>> memories;
    for (const char* seed : {"0x2A", "42"}) {
        const auto dump = dir / (std::string("m") + seed);
        const ProcessResult r = run_process(
            kRunner, {"--seed", seed, "--dump-memory", dump.string(), (dir / "p.orv").string()});
        EXPECT_EQ(r.status, 0) << r.err;
        memories.push_back(read_file(dump));
    }
    ASSERT_EQ(memories[0].size(), 65536u);
    EXPECT_EQ(memories[0], memories[1]);
}

TEST(Orvrun, TraceAndStatsGoToStandardError) {
    TempDir dir;
    write_file(dir / "p.orv", program_bytes(kCallProgram));
    const ProcessResult r = run_process(kRunner, {"--trace", "--stats", (dir / "p.orv").string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.empty());
    for (const char* line :
         {"000010  SET_FRAME_TOP 0x2100", "000013  PUSH_BYTE 7", "000015  CALL 0x00001A",
          "00001A  ENTER 9, 1", "00001E  LOAD_LOCAL_DWORD 0x0005", "000021  RETURN", "000019  EXIT",
          "steps: 7", "steps per second"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
}

TEST(Orvrun, UsageErrorsGiveStatusTwoAndLoadErrorsOne) {
    TempDir dir;
    write_file(dir / "short.orv", {'O', 'R', 'V', 0x12, 0, 0});
    write_file(dir / "magic.orv", {'O', 'R', 'V', 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40});
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{}, 2},
        {{"--steps"}, 2},
        {{"--steps", "-1", "x.orv"}, 2},
        {{"--seed", "0x100000000", "x.orv"}, 2},
        {{"--no-such-option", "x.orv"}, 2},
        {{(dir / "missing.orv").string()}, 1},
        {{(dir / "short.orv").string()}, 1},
        {{(dir / "magic.orv").string()}, 1},
    };
    for (const auto& [args, status] : cases) {
        const ProcessResult r = run_process(kRunner, args);
        EXPECT_EQ(r.status, status) << (args.empty() ? "" : args.back());
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_EQ(run_process(kRunner, {"--help"}).status, 0);
    EXPECT_EQ(run_process(kRunner, {"--version"}).status, 0);
}

} // namespace
} // namespace orv::test
