// The debug session on a small program with hand-made debug information:
//
//   1 int g;                       10 void f(int x) {
//   2 int main(void) {             11     g = g + x;
//   3     int i = 0;               12 }
//   4     while (i < 3) {
//   5         f(i);
//   6         i++;
//   7     }
//   8     return 0;
//   9 }
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/debug/session.h"
#include "lib/testing/test_machine.h"
#include "vm/debugger.h"
#include "vm/host_loop.h"

namespace orv::debug {
namespace {

using debuginfo::DebugInfo;
using test::Code;
using test::TestMachine;

// g's address, matching the global entry in the debug info; f's code and the memory checks both
// use it.
constexpr uint16_t kG = 0x2000;
// A reference to main's i, made of three parts: the frame-relative flag, the dword size shifted
// above bit 16, and frame offset 5. Offset 5 is the same one the locals table and LOAD_LOCAL_DWORD
// use.
constexpr uint32_t kLocalI = REF_FRAME_RELATIVE | (REF_SIZE_DWORD << 16) | 5;

// Holds the bytecode of the listing above, its debug info, and where each line's code starts, for
// tests that need addresses.
struct Program {
    Code code;
    DebugInfo info;
    std::vector<uint32_t> line_start; // by line number, 0 where the line has no code
};

// Each call of line() marks where a source line's code begins, so the code and the line table are
// built in a single pass. CALL and jump targets not yet known are written as 0 and patched once
// their address is known.
Program make_program() {
    Program p;
    Code& c = p.code;
    DebugInfo& d = p.info;
    d.sources = {{"src/t.c", "/build/src/t.c"}};
    d.types = {{debuginfo::TypeKind::Integer, "int", 4, true, debuginfo::NO_TYPE, 0, {}, {}}};
    d.globals = {{"g", 0, kG, false, "", 0}};
    p.line_start.assign(13, 0);
    // Closes the previous entry at the current address and opens one for line n that starts and
    // ends here. The next call, or the assignment after f's RETURN, sets its end.
    const auto line = [&](uint32_t n) {
        if (!d.lines.empty()) d.lines.back().high = c.here();
        d.lines.push_back({c.here(), c.here(), 0, n, 5, true});
        p.line_start[n] = c.here();
    };
    // Start-up: no line information.
    c.op(Opcode::SET_FRAME_TOP).u16(0x2400);
    const uint32_t call_main = c.here();
    c.op(Opcode::CALL).u24(0).op(Opcode::EXIT);
    // main
    const uint32_t main_low = c.here();
    line(2);
    // Frame size 9 matches frame_size in main's function record.
    c.op(Opcode::ENTER).u16(9).byte(0);
    line(3);
    // i = 0: pushes the reference to i, then the byte 0, then STORE writes through the reference.
    c.push(kLocalI).op(Opcode::PUSH_BYTE).byte(0).op(Opcode::STORE).sys(0xD0);
    line(4);
    const uint32_t loop = c.here();
    // The loop test i < 3, left as the condition that JUMP_IF_ZERO reads.
    c.op(Opcode::LOAD_LOCAL_DWORD).u16(5).op(Opcode::LT_IMM).u16(3);
    c.op(Opcode::SET_CONDITION);
    const uint32_t exit_jump = c.here();
    // The +1 in the later patch skips this opcode byte to reach the 24-bit target.
    c.op(Opcode::JUMP_IF_ZERO).u24(0);
    line(5);
    // i is pushed as f's argument, which f then reads as x at its own frame offset 5.
    c.op(Opcode::LOAD_LOCAL_DWORD).u16(5);
    const uint32_t call_f = c.here();
    c.op(Opcode::CALL).u24(0);
    line(6);
    // i++ goes through i's reference, then control jumps back to the loop test.
    c.push(kLocalI).op(Opcode::PRE_INC).sys(0xD0);
    c.op(Opcode::JUMP).u24(loop);
    line(8);
    c.patch_u24(exit_jump + 1, c.here());
    c.op(Opcode::RETURN);
    const uint32_t main_high = c.here();
    // f
    const uint32_t f_low = c.here();
    line(10);
    // f uses the same frame size, 9.
    c.op(Opcode::ENTER).u16(9).byte(1);
    line(11);
    // g = g + x: pushes the reference to g (without the frame-relative flag), g's value and x's
    // value, then ADD and STORE, so g grows by x.
    c.push((REF_SIZE_DWORD << 16) | kG).op(Opcode::LOAD_DWORD).u16(kG);
    c.op(Opcode::LOAD_LOCAL_DWORD).u16(5).op(Opcode::ADD).op(Opcode::STORE).sys(0xD0);
    line(12);
    c.op(Opcode::RETURN);
    d.lines.back().high = c.here();
    // Both calls now point at the bodies they enter.
    c.patch_u24(call_main + 1, main_low);
    c.patch_u24(call_f + 1, f_low);

    debuginfo::Function main_f;
    main_f.name = "main";
    main_f.low = main_low;
    main_f.high = main_high;
    main_f.source = 0;
    main_f.line = 2;
    main_f.frame_size = 9;
    // main's body covers its code and holds i, of type 0, at frame offset 5.
    main_f.body = {main_low, main_high, {{"i", 0, 5, 0}}, {}};
    debuginfo::Function f_f;
    f_f.name = "f";
    f_f.low = f_low;
    f_f.high = c.here();
    f_f.source = 0;
    f_f.line = 10;
    f_f.frame_size = 9;
    // f's parameter x is also at frame offset 5, but in f's own frame, so it never clashes with
    // main's i.
    f_f.parameters = {{"x", 0, 5, 0}};
    f_f.body = {f_low, c.here(), {}, {}};
    d.functions = {main_f, f_f};
    return p;
}

class SessionTest : public ::testing::Test {
protected:
    // The session is built on the started machine. Log point text is gathered in output for the
    // tests to compare.
    SessionTest() : program(make_program()) {
        t.start(program.code);
        session = std::make_unique<Session>(t.m, program.info);
        session->on_output = [this](const std::string& text) { output += text; };
    }
    // Runs until the session stops (or the budget of a runaway is spent).
    void run_to_stop() {
        // At most 1000 runs of 100 steps each, so a program that never stops fails the assertion
        // instead of hanging the test.
        for (int i = 0; i < 1000 && !session->stopped(); ++i) session->run(100);
        ASSERT_TRUE(session->stopped());
    }
    // Evaluates in the given frame. On failure, the expectation reports the error and -1 is
    // returned.
    int32_t value(std::string_view expression, unsigned frame = 0) {
        std::string error;
        const std::optional<Value> v = session->evaluate(expression, frame, error);
        EXPECT_TRUE(v) << expression << ": " << error;
        return v ? session->evaluator().number(*v) : -1;
    }
    // Returns 0 when the pc lies outside every line entry.
    uint32_t line_now() {
        const debuginfo::LineEntry* e = program.info.line_at(t.m.pc);
        return e ? e->line : 0;
    }

    Program program;
    TestMachine t;
    std::unique_ptr<Session> session;
    std::string output;
};

TEST_F(SessionTest, ConditionalBreakpointShowsTheStackAndItsVariables) {
    // With this condition, the first two calls (x = 0 and x = 1) pass by, and the stop comes on
    // the third.
    BreakpointSpec spec;
    spec.source = "t.c";
    spec.line = 11;
    spec.condition = "x == 2";
    const Breakpoint& b = session->add_breakpoint(spec);
    EXPECT_TRUE(b.verified);
    run_to_stop();
    EXPECT_EQ(session->stop().reason, StopReason::Breakpoint);
    EXPECT_EQ(session->stop().description, "breakpoint 1 at t.c:11");
    const std::vector<Frame> frames = session->frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].function->name, "f");
    EXPECT_EQ(frames[0].line, 11u);
    EXPECT_EQ(frames[1].function->name, "main");
    // main's frame shows the line of its call, 5.
    EXPECT_EQ(frames[1].line, 5u);
    EXPECT_EQ(value("x"), 2);
    EXPECT_EQ(value("g"), 1); // 0 + 1
    EXPECT_EQ(value("i", 1), 2);
    EXPECT_EQ(value("i * 10", 1), 20); // frame 1 sees main's i, and not f's x
    std::string error;
    // main's frame has no x, so the lookup fails there.
    EXPECT_FALSE(session->evaluate("x", 1, error));
    EXPECT_EQ(error, "no variable 'x' here");
    session->resume();
    run_to_stop();
    EXPECT_EQ(session->stop().reason, StopReason::Exited);
    // After the whole run, g is 0 + 1 + 2 = 3.
    EXPECT_EQ(read32(t.m, kG), 3u);
}

TEST_F(SessionTest, HitCountsLogPointsAndMovedBreakpoints) {
    BreakpointSpec log;
    log.source = "src/t.c";
    log.line = 11;
    // Each braced part is an expression evaluated at the hit, so g + 100 shows g offset by 100.
    log.log_message = "x={x} g={g + 100}";
    session->add_breakpoint(log);
    BreakpointSpec third;
    third.kind = BreakpointKind::Function;
    third.function = "f";
    // Stops only on the third hit of f, when x is 2; the earlier hits go on.
    third.hit_condition = "3";
    const Breakpoint& f = session->add_breakpoint(third);
    EXPECT_EQ(f.line, 11u); // after the entry, where the frame is made
    BreakpointSpec moved;
    moved.source = "t.c";
    moved.line = 7;
    const Breakpoint& m = session->add_breakpoint(moved);
    EXPECT_EQ(m.line, 8u);
    EXPECT_EQ(m.message, "line 7 has no code: moved to line 8");
    BreakpointSpec nowhere;
    nowhere.source = "t.c";
    nowhere.line = 13;
    EXPECT_FALSE(session->add_breakpoint(nowhere).verified);

    run_to_stop();
    // Ids follow the order of adding: the log point is 1, the function breakpoint 2 and the moved
    // one 3.
    EXPECT_EQ(session->stop().breakpoints, std::vector<int>{2});
    EXPECT_EQ(value("x"), 2);
    // The log point shares the address and prints at every hit, the third included.
    EXPECT_EQ(output, "x=0 g=100\nx=1 g=100\nx=2 g=101\n");
    session->resume();
    run_to_stop();
    EXPECT_EQ(session->stop().breakpoints, std::vector<int>{3});
    EXPECT_EQ(line_now(), 8u);
    EXPECT_EQ(output, "x=0 g=100\nx=1 g=100\nx=2 g=101\n");
}

TEST_F(SessionTest, StepsOverIntoAndOutOfCalls) {
    BreakpointSpec spec;
    spec.source = "t.c";
    spec.line = 5;
    session->add_breakpoint(spec);
    run_to_stop();
    EXPECT_EQ(line_now(), 5u);
    // Stepping over runs the whole call of f(0) and stops on main's next line.
    session->step_over();
    run_to_stop();
    EXPECT_EQ(session->stop().reason, StopReason::Step);
    EXPECT_EQ(line_now(), 6u);
    EXPECT_EQ(read32(t.m, kG), 0u); // f(0) ran

    session->resume(); // to line 5 again, i == 1
    run_to_stop();
    EXPECT_EQ(value("i"), 1);
    session->step_into();
    run_to_stop();
    EXPECT_EQ(line_now(), 11u);
    EXPECT_EQ(session->frames()[0].function->name, "f");
    EXPECT_EQ(value("x"), 1);
    // Stepping out runs f(1) to its return, leaving g at 0 + 1.
    session->step_out();
    run_to_stop();
    EXPECT_EQ(session->frames()[0].function->name, "main");
    EXPECT_EQ(session->frames().size(), 1u);
    EXPECT_EQ(read32(t.m, kG), 1u);

    // A single instruction, reported as a Step stop.
    session->step_instruction();
    run_to_stop();
    EXPECT_EQ(session->stop().reason, StopReason::Step);
}

TEST_F(SessionTest, WatchpointStopsAtTheWritingLineWithOldAndNewValues) {
    std::string error;
    session->stop_at_entry();
    // g is an int, so the watch covers its four bytes.
    const std::optional<Watchpoint> w = session->add_watchpoint("g", error);
    ASSERT_TRUE(w) << error;
    EXPECT_EQ(w->length, 4u);
    session->resume();
    run_to_stop();
    // f(0) stores 0 over 0: no change; f(1) changes it.
    EXPECT_EQ(session->stop().reason, StopReason::Watchpoint);
    const debuginfo::LineEntry* writer = program.info.line_at(session->stop().writer_pc);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->line, 11u);
    EXPECT_EQ(session->stop().old_value, "0");
    EXPECT_EQ(session->stop().new_value, "1");
    EXPECT_EQ(value("x"), 1);
    // An arithmetic result has no address to watch.
    EXPECT_FALSE(session->add_watchpoint("x + 1", error));
    EXPECT_EQ(error, "'x + 1' is not an object in memory");
    // With the watch gone, the run reaches the end.
    session->remove_watchpoint(w->id);
    session->resume();
    run_to_stop();
    EXPECT_EQ(session->stop().reason, StopReason::Exited);
}

TEST_F(SessionTest, PauseAndRunToALine) {
    // A pause asked for before running takes effect in the next run.
    session->pause();
    session->run(10);
    EXPECT_EQ(session->stop().reason, StopReason::Pause);
    std::string error;
    EXPECT_FALSE(session->run_to("t.c", 20, error));
    ASSERT_TRUE(session->run_to("t.c", 6, error)) << error;
    run_to_stop();
    EXPECT_EQ(line_now(), 6u);
    EXPECT_EQ(value("i"), 0);
    // Setting a variable through an assignment: the loop ends at once.
    std::string error2;
    // The final true allows the assignment. 99 fails the i < 3 test, so f(0), which adds 0, is the
    // only call and g stays 0.
    EXPECT_TRUE(session->evaluate("i = 99", 0, error2, true)) << error2;
    session->resume();
    run_to_stop();
    EXPECT_EQ(session->stop().reason, StopReason::Exited);
    EXPECT_EQ(read32(t.m, kG), 0u);
}

// A line whose code stands in two places (a loop's test after its body): the breakpoint
// stops at both.
TEST(SessionLines, ALineBreakpointStopsAtEveryStatementStartOfTheLine) {
    Code c;
    DebugInfo d;
    d.sources = {{"loop.c", ""}};
    const uint32_t top = c.here();
    c.op(Opcode::NOP);
    const uint32_t body = c.here();
    c.op(Opcode::NOP);
    const uint32_t test = c.here();
    c.op(Opcode::NOP).op(Opcode::JUMP).u24(top);
    d.lines = {
        {top, body, 0, 2, 1, true}, {body, test, 0, 3, 1, true}, {test, c.here(), 0, 2, 1, true}};
    TestMachine t;
    t.start(c);
    Session session(t.m, d);
    BreakpointSpec spec;
    spec.source = "loop.c";
    spec.line = 2;
    session.add_breakpoint(spec);
    for (const uint32_t expected : {top, test, top, test}) {
        while (!session.stopped()) session.run(100);
        EXPECT_EQ(session.stop().reason, StopReason::Breakpoint);
        EXPECT_EQ(t.m.pc, expected);
        session.resume();
    }
}

// The host loops take their steps through the session: a stop pauses the machine, so
// the host idles, and a resume lets it go on.
TEST_F(SessionTest, TheHostLoopStopsAtABreakpointAndGoesOnAfterAResume) {
    BreakpointSpec spec;
    spec.source = "t.c";
    spec.line = 11;
    ASSERT_TRUE(session->add_breakpoint(spec).verified);
    // The tick that pacing counts frames from starts at the host counter's current value.
    Pacing pacing = pacing_for_rate(60'000'000);
    pacing.last_frame_tick = uint32_t(t.host.counter);
    // A batch runs up to the breakpoint and stops there.
    const uint64_t done = run_idle_batch(t.m, pacing, 100'000);
    EXPECT_GT(done, 0u);
    ASSERT_TRUE(session->stopped());
    EXPECT_TRUE(t.m.paused);
    EXPECT_EQ(line_now(), 11u);
    const uint32_t held_at = t.m.pc;
    // While the session holds the machine paused, a batch runs nothing and an idle call reports no
    // work, leaving the pc in place.
    EXPECT_EQ(run_idle_batch(t.m, pacing, 100), 0u);
    // The counter moves on so the idle call sees time pass.
    ++t.host.counter;
    EXPECT_FALSE(OnIdle(t.m, pacing));
    EXPECT_EQ(t.m.pc, held_at);
    // Single idle calls: the breakpoint is passed once, then hit again on f's next call.
    session->resume();
    EXPECT_FALSE(t.m.paused);
    int calls = 0;
    // Bounded at 10000 calls, this loop idles until the breakpoint pauses the machine again or the
    // program ends.
    while (!t.m.paused && t.m.running && calls < 10'000) {
        ++t.host.counter;
        OnIdle(t.m, pacing);
        ++calls;
    }
    EXPECT_TRUE(session->stopped());
    EXPECT_EQ(session->stop().reason, StopReason::Breakpoint);
    // This is the second call of f, so x is 1.
    EXPECT_EQ(value("x"), 1);
    // A pause between host turns holds the program at once; the end is not a pause.
    session->remove_breakpoints([](const Breakpoint&) { return true; });
    session->resume();
    session->pause();
    EXPECT_TRUE(t.m.paused);
    EXPECT_EQ(session->stop().reason, StopReason::Pause);
    session->resume();
    // Idles until the program ends; the end reports Exited, not Pause.
    while (t.m.running && calls < 20'000) {
        ++t.host.counter;
        OnIdle(t.m, pacing);
        ++calls;
    }
    EXPECT_FALSE(t.m.running);
    EXPECT_EQ(session->stop().reason, StopReason::Exited);
    EXPECT_EQ(read32(t.m, kG), 3u);
}

// The program's own line-marker break is a stop of the session, and a resume ends the
// pause it began.
TEST(SessionLineMarks, TheProgramsLineMarkerBreakIsAStop) {
    Code c;
    // A line mark with a 24-bit line number, then a NOP and the exit.
    c.op(Opcode::LINE_MARK).u24(7).op(Opcode::NOP).op(Opcode::EXIT);
    TestMachine t;
    t.start(c);
    // In STOP_EVERY_LINE mode the line mark breaks the program, and the session takes that as a
    // LineMark stop.
    t.m.stop_mode = STOP_EVERY_LINE;
    Session session(t.m, DebugInfo{});
    session.run(100);
    ASSERT_TRUE(session.stopped());
    EXPECT_EQ(session.stop().reason, StopReason::LineMark);
    EXPECT_TRUE(t.m.paused);
    // Setting STOP_NEVER before the resume lets the rest run through to the exit.
    t.m.stop_mode = STOP_NEVER;
    session.resume();
    EXPECT_FALSE(t.m.paused);
    session.run(100);
    EXPECT_EQ(session.stop().reason, StopReason::Exited);
}

TEST_F(SessionTest, DisassemblyAroundAnAddressCarriesTheSourceLines) {
    const uint32_t at = program.line_start[11];
    // Asks for one instruction before the address, the instruction at the address, and one after:
    // three in all.
    const std::vector<DisassembledInstruction> around = session->disassemble(at, -1, 3);
    ASSERT_EQ(around.size(), 3u);
    // rfind at position 0 checks that the text begins with the mnemonic.
    EXPECT_EQ(around[0].text.rfind("ENTER", 0), 0u) << around[0].text;
    EXPECT_EQ(around[0].line, 10u);
    EXPECT_EQ(around[1].address, at);
    EXPECT_EQ(around[1].line, 11u);
    EXPECT_TRUE(around[1].line_start);
    EXPECT_FALSE(around[2].line_start);
    EXPECT_EQ(around[2].address, at + uint32_t(around[1].bytes.size() + 1) / 3);
    // An address inside an instruction counts as that instruction.
    EXPECT_EQ(session->disassemble(at + 1, 0, 1)[0].address, at);
    // Before the code and past its end: places without text, a byte apart.
    const std::vector<DisassembledInstruction> first = session->disassemble(CODE_START, -2, 3);
    EXPECT_EQ(first[0].address, CODE_START - 2);
    EXPECT_TRUE(first[0].text.empty());
    EXPECT_EQ(first[2].text.rfind("SET_FRAME_TOP", 0), 0u) << first[2].text;
    const std::vector<DisassembledInstruction> last =
        session->disassemble(t.m.image_length - 1, 0, 3);
    EXPECT_FALSE(last[0].text.empty());
    EXPECT_TRUE(last[1].text.empty());
    EXPECT_EQ(last[2].address, last[1].address + 1);
}

} // namespace
} // namespace orv::debug
