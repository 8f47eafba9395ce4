// A debug session: one running program seen in source terms, inside the process that
// runs the machine. It keeps breakpoints (by source line, function or code address,
// with conditions, hit counts and log messages), watchpoints on memory, and the run
// mode (continue, step over / into / out by source line, one instruction, run to a
// line); it reads the call stack from the frame chain and evaluates expressions.
//
// While a session lives, the host loops (vm/host_loop.h) take their steps through
// run(): when the session stops the program, stopped() is set, stop() says why and the
// machine is paused, so the host idles as at any pause while the client (a debugger
// front end) looks at the program; resuming or stepping clears the pause again. The session knows
// nothing of windows, sockets or protocols: the front ends (orvdbg, the Debug Adapter Protocol
// server) are clients of it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/debug/expression.h"
#include "lib/debuginfo/debug_info.h"
#include "vm/debug_hooks.h"
#include "vm/machine.h"

namespace orv::debug {

enum class StopReason : uint8_t {
    Entry,      // before the first instruction
    Breakpoint, // a breakpoint's condition and hit count were met
    Step,       // a step or a run to a line ended
    Pause,      // the client asked
    Watchpoint, // an instruction changed a watched value
    LineMark,   // the program's own line-marker break (its stop mode said so)
    Exited,     // the program ended
};
std::string_view reason_name(StopReason reason); // "entry", "breakpoint", ...

enum class BreakpointKind : uint8_t { Line, Function, Address };

struct BreakpointSpec {
    BreakpointKind kind = BreakpointKind::Line;
    std::string source; // Line: a source path as the debug information names it, or its end
    uint32_t line = 0;
    std::string function;      // Function
    uint32_t address = 0;      // Address
    std::string condition;     // a C expression; stops only where it is not 0
    std::string hit_condition; // "N" (the Nth hit), ">N", ">=N", "<N", "<=N", "==N", "%N"
    std::string log_message;   // not empty: prints it ({expression} parts filled in), never stops
    bool temporary = false;    // removed at its first stop
};

struct Breakpoint {
    int id = 0;
    BreakpointSpec spec;
    bool verified = false; // it has code to stop at
    uint32_t address = 0;
    std::vector<uint32_t> more_addresses; // the line's other statement starts (a loop's test)
    int32_t source = -1;                  // where it stops, from the line table
    uint32_t line = 0;
    std::string message; // why not verified, or that it moved to another line
    unsigned hits = 0;
};

struct Watchpoint {
    int id = 0;
    std::string expression;
    uint16_t address = 0;
    uint16_t length = 0;
    TypeIndex type = debuginfo::NO_TYPE;
};

struct StopInfo {
    StopReason reason = StopReason::Entry;
    std::vector<int> breakpoints; // Breakpoint: the ones that stopped it
    int watchpoint = 0;           // Watchpoint: which one, the writing instruction, values
    uint32_t writer_pc = 0;
    std::string old_value, new_value;
    std::string description; // one line for people: "breakpoint 2 at game.c:14", ...
};

// One instruction of a disassembly, with the source line its code belongs to.
struct DisassembledInstruction {
    uint32_t address = 0;
    std::string bytes; // "3A 00 20"
    std::string text;  // empty outside the program's code
    int32_t source = -1;
    uint32_t line = 0;
    bool line_start = false; // the first instruction of its line's code
};

struct Frame {
    uint32_t pc = 0;
    uint16_t frame_base = 0;
    const debuginfo::Function* function = nullptr; // nullptr outside known code
    int32_t source = -1;
    uint32_t line = 0;
};

class Session : StepRunner {
public:
    Session(Machine& m, debuginfo::DebugInfo info);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const debuginfo::DebugInfo& info() const { return info_; }
    Machine& machine() { return m_; }

    // ---- Breakpoints and watchpoints (only while stopped or before the run)

    const Breakpoint& add_breakpoint(BreakpointSpec spec);
    void remove_breakpoint(int id);
    void remove_breakpoints(const std::function<bool(const Breakpoint&)>& which);
    const std::vector<Breakpoint>& breakpoints() const { return breakpoints_; }

    // Watches the object an lvalue expression names in the selected frame's scope.
    std::optional<Watchpoint> add_watchpoint(std::string_view expression, std::string& error);
    void remove_watchpoint(int id);
    const std::vector<Watchpoint>& watchpoints() const { return watchpoints_; }

    // ---- Running

    // Where the host calls run_steps while the session is attached: runs at most budget
    // instructions in the current mode and returns how many ran. Stops (stopped())
    // where the mode, a breakpoint or a watchpoint says; returns early, not stopped,
    // where run_steps would (a delay, a key wait, the program's own LINE_MARK break).
    uint64_t run(uint64_t budget);
    bool stopped() const { return stopped_; }
    const StopInfo& stop() const { return stop_; }

    void stop_at_entry();
    void resume();
    void pause(); // stops where the program is (between two host turns)
    // Line steps. Without source lines a step is one instruction; outside the line
    // table (the start-up code before main) a step over could never come back to a
    // line, so it goes to the next line anywhere, as a step into does.
    void step_over();
    void step_into();
    void step_out();
    void step_instruction();
    // Runs until the code of source:line (or the next line with code); false if none.
    bool run_to(std::string_view source, uint32_t line, std::string& error);

    // Called with each log point's text.
    std::function<void(const std::string&)> on_output;

    // ---- Inspecting (while stopped)

    std::vector<Frame> frames(unsigned limit = 256) const;
    Scope scope_of(const Frame& frame) const;
    std::optional<Value> evaluate(std::string_view text, unsigned frame, std::string& error,
                                  bool allow_writes = false);
    Evaluator& evaluator() { return evaluator_; }
    // "file.c:12" for a code address, or "0x001234" outside the line table.
    std::string where(uint32_t pc) const;
    // count instructions around the one at (or holding) address: the first is
    // instruction_offset instructions after it (before it when negative). Places before
    // the code or past its end come as entries without text, a byte apart.
    std::vector<DisassembledInstruction> disassemble(uint32_t address, int32_t instruction_offset,
                                                     uint32_t count);

private:
    uint64_t run(Machine& m, uint64_t max_steps) override;

    enum class Mode : uint8_t { Continue, StepOver, StepInto, StepOut, Instruction, RunTo };

    void refresh_hooks();
    void stop_with(StopReason reason, std::string description);
    bool statement_start(uint32_t pc) const;
    bool step_done(uint32_t pc) const;
    // At a breakpoint's address: whether to stop (conditions, hit counts, log points).
    bool breakpoint_stops(uint32_t pc);
    void start_stepping(Mode mode);
    std::string log_text(const std::string& message);

    Machine& m_;
    debuginfo::DebugInfo info_;
    TypeTable types_;
    Evaluator evaluator_;
    DebugHooks hooks_;
    std::vector<Breakpoint> breakpoints_;
    std::vector<Watchpoint> watchpoints_;
    int next_id_ = 1;

    Mode mode_ = Mode::Continue;
    bool stopped_ = false;
    bool holding_ = false;                     // the session paused the machine
    std::vector<uint32_t> instruction_starts_; // decoded on the first disassembly
    std::vector<std::string> instruction_texts_;
    bool leaving_breakpoint_ = false; // the next instruction runs past a breakpoint
    StopInfo stop_;
    // Where the step began: its line, frame and function.
    int32_t step_source_ = -1;
    uint32_t step_line_ = 0;
    uint16_t step_frame_ = 0;
    uint32_t run_to_address_ = 0;
};

} // namespace orv::debug
