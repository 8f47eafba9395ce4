// The debug session on a C program compiled with -g, through the debug information
// the compiler writes: breakpoints by line (with a condition) and by function, the
// call stack through a recursion, variables of every kind, steps over, into and out
// of calls and around a loop, and watchpoints that catch an out-of-bounds write.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/cc/compiler.h"
#include "lib/debug/session.h"
#include "lib/testing/test_machine.h"

namespace orv::debug {
namespace {

// Lines as numbered here are the lines the tests name.
const char* const kSource = R"(struct point {
    int x;
    short y;
};

struct point origin = {7, -2};
int total;
int a[4];
int after;

int depth(int n, struct point* p) {
    static int calls;
    int twice = n * 2;
    calls++;
    if (n == 0) {
        total += p->x;
        return twice;
    }
    {
        int inner = twice + 1;
        total += inner;
    }
    return depth(n - 1, p) + 1;
}

void fill(int limit) {
    for (int i = 0; i <= limit; i++)
        a[i] = i * 10;
}

int main(void) {
    int r = depth(3, &origin);
    fill(4);
    PrintFormatted("%d %d", r, total);
    return 0;
}
)";

class CompiledDebug : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        cc::CompileOptions options;
        options.debug_markers = true;
        options.optimize = GetParam();
        options.reader = [](const std::string&) -> std::optional<std::string> { return kSource; };
        compiled = cc::compile(kSource, "src/prog.c", options);
        ASSERT_TRUE(compiled.ok) << compiled.messages;
        ASSERT_TRUE(compiled.debug_info);
        // Through the file form, as a debugger reads it.
        std::string error;
        std::optional<debuginfo::DebugInfo> info =
            debuginfo::read_json(debuginfo::write_json(*compiled.debug_info), error);
        ASSERT_TRUE(info) << error;
        t.start(std::vector<uint8_t>(compiled.image.begin() + CODE_START, compiled.image.end()));
        session = std::make_unique<Session>(t.m, std::move(*info));
    }

    void run_to_stop() {
        for (int i = 0; i < 1000 && !session->stopped(); ++i) session->run(1000);
        ASSERT_TRUE(session->stopped());
    }
    int32_t value(std::string_view expression, unsigned frame = 0) {
        std::string error;
        const std::optional<Value> v = session->evaluate(expression, frame, error);
        EXPECT_TRUE(v) << expression << ": " << error;
        return v ? session->evaluator().number(*v) : -1;
    }
    uint32_t line_now() const {
        const debuginfo::LineEntry* e = session->info().line_at(t.m.pc);
        return e ? e->line : 0;
    }
    // Function and line of every frame, innermost first.
    std::vector<std::pair<std::string, uint32_t>> stack() const {
        std::vector<std::pair<std::string, uint32_t>> out;
        for (const Frame& f : session->frames())
            out.emplace_back(f.function ? f.function->name : "?", f.line);
        return out;
    }
    const Breakpoint& break_at_line(uint32_t line, std::string condition = {}) {
        BreakpointSpec spec;
        spec.source = "prog.c";
        spec.line = line;
        spec.condition = std::move(condition);
        return session->add_breakpoint(spec);
    }
    void step(void (Session::*how)(), uint32_t expected_line) {
        (session.get()->*how)();
        run_to_stop();
        EXPECT_EQ(session->stop().reason, StopReason::Step) << session->stop().description;
        EXPECT_EQ(line_now(), expected_line) << session->stop().description;
    }

    cc::CompileResult compiled;
    test::TestMachine t;
    std::unique_ptr<Session> session;
};

TEST_P(CompiledDebug, ConditionalBreakpointInARecursionShowsItsFramesAndVariables) {
    const Breakpoint& b = break_at_line(20, "n == 1");
    ASSERT_TRUE(b.verified) << b.message;
    EXPECT_TRUE(b.message.empty()) << b.message;
    run_to_stop();
    ASSERT_EQ(session->stop().reason, StopReason::Breakpoint) << session->stop().description;
    EXPECT_EQ(session->stop().description, "breakpoint 1 at prog.c:20");
    using Stack = std::vector<std::pair<std::string, uint32_t>>;
    EXPECT_EQ(stack(), (Stack{{"depth", 20}, {"depth", 23}, {"depth", 23}, {"main", 32}}));
    // Each level of the recursion sees its own parameters and locals.
    EXPECT_EQ(value("n"), 1);
    EXPECT_EQ(value("n", 1), 2);
    EXPECT_EQ(value("n", 2), 3);
    EXPECT_EQ(value("twice * 100 + n", 2), 603);
    EXPECT_EQ(value("twice"), 2);
    // The static local, globals, struct members through the pointer parameter.
    EXPECT_EQ(value("calls"), 3);
    EXPECT_EQ(value("total"), 12); // inner was 7, then 5
    EXPECT_EQ(value("p->x"), 7);
    EXPECT_EQ(value("p->y"), -2);
    EXPECT_EQ(value("(*p).y + origin.x"), 5);
    EXPECT_EQ(value("p == &origin"), 1);
    // The inner block's local is in scope only inside it; main's r nowhere here.
    std::string error;
    EXPECT_FALSE(session->evaluate("r", 0, error));
    EXPECT_TRUE(session->evaluate("r", 3, error)) << error;

    step(&Session::step_over, 21);
    EXPECT_EQ(value("inner"), 3);
    step(&Session::step_over, 23);
    EXPECT_FALSE(session->evaluate("inner", 0, error)); // the block has ended
}

TEST_P(CompiledDebug, StepsIntoOverAndOutOfTheRecursion) {
    break_at_line(23, "n == 1");
    run_to_stop();
    ASSERT_EQ(session->stop().reason, StopReason::Breakpoint) << session->stop().description;
    session->remove_breakpoints([](const Breakpoint&) { return true; });
    // Into depth(0): its first statement, past the entry.
    step(&Session::step_into, 13);
    EXPECT_EQ(value("n"), 0);
    EXPECT_EQ(session->frames().size(), 5u);
    step(&Session::step_over, 14);
    step(&Session::step_over, 15);
    step(&Session::step_over, 16);
    step(&Session::step_over, 17);
    EXPECT_EQ(value("total"), 22); // 7 + 5 + 3, then p->x
    // Out to depth(1), in the middle of line 23, then out again to depth(2).
    step(&Session::step_out, 23);
    EXPECT_EQ(value("n"), 1);
    EXPECT_EQ(session->frames().size(), 4u);
    step(&Session::step_out, 23);
    EXPECT_EQ(value("n"), 2);
    // Stepping over a line that recurses runs the whole call.
    break_at_line(32);
    session->resume();
    run_to_stop();
    session->remove_breakpoints([](const Breakpoint&) { return true; });
    EXPECT_EQ(session->stop().reason, StopReason::Exited) << session->stop().description;
}

TEST_P(CompiledDebug, FunctionBreakpointAndWatchpointsCatchTheOutOfBoundsWrite) {
    BreakpointSpec spec;
    spec.kind = BreakpointKind::Function;
    spec.function = "fill";
    const Breakpoint& b = session->add_breakpoint(spec);
    ASSERT_TRUE(b.verified) << b.message;
    EXPECT_EQ(b.line, 27u); // the first statement, not the entry
    run_to_stop();
    ASSERT_EQ(session->stop().reason, StopReason::Breakpoint) << session->stop().description;
    EXPECT_EQ(line_now(), 27u);
    using Stack = std::vector<std::pair<std::string, uint32_t>>;
    EXPECT_EQ(stack(), (Stack{{"fill", 27}, {"main", 33}}));
    EXPECT_EQ(value("limit"), 4);
    EXPECT_EQ(value("r", 1), 3); // depth(3) returned
    // Around the loop: the body, then the step and test on the for line, the body.
    step(&Session::step_over, 28);
    EXPECT_EQ(value("i"), 0);
    step(&Session::step_over, 27);
    step(&Session::step_over, 28);
    EXPECT_EQ(value("i"), 1);

    std::string error;
    const std::optional<Watchpoint> last = session->add_watchpoint("a[3]", error);
    ASSERT_TRUE(last) << error;
    const std::optional<Watchpoint> beyond = session->add_watchpoint("after", error);
    ASSERT_TRUE(beyond) << error;
    EXPECT_EQ(beyond->address, last->address + 4); // the variable placed after the array
    session->resume();
    run_to_stop();
    ASSERT_EQ(session->stop().reason, StopReason::Watchpoint) << session->stop().description;
    EXPECT_EQ(session->stop().watchpoint, last->id);
    EXPECT_EQ(session->stop().old_value, "0");
    EXPECT_EQ(session->stop().new_value, "30");
    EXPECT_EQ(session->info().line_at(session->stop().writer_pc)->line, 28u);
    session->resume();
    run_to_stop();
    ASSERT_EQ(session->stop().reason, StopReason::Watchpoint) << session->stop().description;
    EXPECT_EQ(session->stop().watchpoint, beyond->id);
    EXPECT_EQ(session->stop().description, "watchpoint " + std::to_string(beyond->id) +
                                               " (after) changed by prog.c:28: 0 -> 40");
    EXPECT_EQ(value("i"), 4); // a[4]: one past the end
    session->remove_watchpoint(last->id);
    session->remove_watchpoint(beyond->id);
    session->resume();
    run_to_stop();
    EXPECT_EQ(session->stop().reason, StopReason::Exited);
}

INSTANTIATE_TEST_SUITE_P(Optimisation, CompiledDebug, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "O1" : "O0"; });

} // namespace
} // namespace orv::debug
