// Line markers under each stop mode, function marks, and the break report's word.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "lib/testing/test_machine.h"
#include "vm/debugger.h"
#include "vm/instructions.h"

namespace orv {
namespace {

using test::Code;

// A host that records every break and may resume at once with a new stop mode.
class BreakHost : public test::FixedHost {
public:
    struct Break {
        uint32_t line, function_id, word;
    };
    std::vector<Break> breaks;
    std::optional<int32_t> resume_with;
    void report_break(Machine& m, uint32_t line) override {
        breaks.push_back({line, m.function_id, break_report_word(m)});
        if (resume_with) {
            m.stop_mode = *resume_with;
            m.paused = false;
        }
    }
};

struct DebuggerTest : ::testing::Test {
    test::TestMachine t;
    Machine& m = t.m;
    BreakHost host;
    DebuggerTest() { m.host = &host; }
    // Runs until the program ends or stops at a break (at most max steps).
    void run(uint64_t max = 1000) {
        for (uint64_t i = 0; i < max && m.running && !m.paused; ++i) step(m);
    }
    std::vector<uint32_t> lines() const {
        std::vector<uint32_t> result;
        for (const auto& b : host.breaks) result.push_back(b.line);
        return result;
    }
};

TEST(LineMarkBreaks, StopModeTable) {
    auto owned = std::make_unique<Machine>();
    Machine& m = *owned;
    const struct {
        int32_t mode;
        uint32_t last_break_function, function_id, line;
        bool breaks;
    } cases[] = {
        {-1, 0, 0, 0, false},       {-1, 5, 5, 30, false}, {-2, 0, 0, 7, true},
        {-2, 9, 3, 0xFFFFFF, true}, {0, 0, 7, 12, true}, // before any break: the first
        {0, 7, 7, 12, true},        {0, 7, 9, 12, false},  {0, 7, 9, 0, true}, // line 0 always
        {30, 0, 0, 30, true},       {30, 0, 0, 31, false}, {5, 1, 2, 5, true},
    };
    for (const auto& c : cases) {
        m.stop_mode = c.mode;
        m.last_break_function = c.last_break_function;
        m.function_id = c.function_id;
        EXPECT_EQ(line_mark_breaks(m, c.line), c.breaks)
            << c.mode << " " << c.last_break_function << " " << c.function_id << " " << c.line;
    }
}

TEST_F(DebuggerTest, DefaultModeRunsAProgramFullOfMarkersToItsEnd) {
    Code code;
    code.op(Opcode::FUNCTION_MARK).u24(1).op(Opcode::LINE_MARK).u24(1);
    code.op(Opcode::LINE_MARK).u24(2).push(1).op(Opcode::EXIT);
    t.start(code);
    run();
    EXPECT_FALSE(m.running);
    EXPECT_TRUE(host.breaks.empty());
}

TEST_F(DebuggerTest, StopsAtLineThirtyAndResumesToTheEnd) {
    Code code;
    for (uint32_t line = 28; line <= 32; ++line) code.op(Opcode::LINE_MARK).u24(line);
    code.push(1).op(Opcode::EXIT);
    t.start(code);
    m.stop_mode = 30;
    run();
    ASSERT_TRUE(m.paused);
    EXPECT_TRUE(m.running);
    EXPECT_EQ(lines(), std::vector<uint32_t>{30});
    // Stopped: further steps are the host loop's to refuse; resuming with -1 ends it.
    m.stop_mode = -1;
    m.paused = false;
    run();
    EXPECT_FALSE(m.running);
    EXPECT_EQ(lines(), std::vector<uint32_t>{30});
}

TEST_F(DebuggerTest, ModeZeroPassesOverTheMarkersOfCalledFunctions) {
    // main (id 0x1234): line 1, call f, line 2; f (id 0x55): line 10.
    Code code;
    code.op(Opcode::SET_FRAME_TOP).u16(0x3000);
    code.op(Opcode::FUNCTION_MARK).u24(0x1234);
    code.op(Opcode::LINE_MARK).u24(1);
    const uint32_t call_at = code.here();
    code.op(Opcode::CALL).u24(0); // patched below
    code.op(Opcode::LINE_MARK).u24(2);
    code.push(1).op(Opcode::EXIT);
    const uint32_t function = code.here();
    code.op(Opcode::ENTER).u16(5).byte(0);
    code.op(Opcode::FUNCTION_MARK).u24(0x55);
    code.op(Opcode::LINE_MARK).u24(10);
    code.op(Opcode::RETURN);
    code.patch_u24(call_at + 1, function);
    t.start(code);
    m.stop_mode = 0;
    host.resume_with = 0; // the launcher answers every report with mode 0
    run();
    EXPECT_FALSE(m.running);
    EXPECT_EQ(lines(), (std::vector<uint32_t>{1, 2}));
    ASSERT_EQ(host.breaks.size(), 2u);
    EXPECT_EQ(host.breaks[1].function_id, 0x1234u);
    EXPECT_EQ(host.breaks[1].word >> 16, 0x1234u);
    EXPECT_EQ(m.last_break_function, 0x1234u);
}

TEST_F(DebuggerTest, FunctionMarksAndReturn) {
    Code code;
    code.op(Opcode::FUNCTION_MARK).u24(5).op(Opcode::FUNCTION_MARK).u24(9);
    t.start(code);
    step(m);
    step(m);
    EXPECT_EQ(m.function_id, 9u);
    run_instruction<uint8_t(Opcode::RETURN)>(m);
    EXPECT_EQ(m.function_id, 5u);
    run_instruction<uint8_t(Opcode::RETURN)>(m);
    run_instruction<uint8_t(Opcode::RETURN)>(m); // with the marks empty the id stays
    EXPECT_EQ(m.function_id, 0u);
}

TEST(BreakReportWord, FunctionIdAboveFrameBase) {
    auto owned = std::make_unique<Machine>();
    owned->function_id = 0xAB1234;
    owned->frame_base = 0x3F00;
    EXPECT_EQ(break_report_word(*owned), 0x12343F00u);
}

} // namespace
} // namespace orv
