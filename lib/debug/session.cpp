// The debug session: breakpoints and watchpoints through the interpreter's debug hooks,
// stepping by source line on single steps, the call stack from the frame chain.
#include "lib/debug/session.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "lib/asm/disassembler.h"
#include "vm/fused.h"
#include "vm/machine.h"
#include "vm/step.h"

namespace orv::debug {

// Gives each StopReason the word used in stop descriptions; a value outside the enumerators falls
// through the switch and gets an empty string.
std::string_view reason_name(StopReason reason) {
    switch (reason) {
    case StopReason::Entry: return "entry";
    case StopReason::Breakpoint: return "breakpoint";
    case StopReason::Step: return "step";
    case StopReason::Pause: return "pause";
    case StopReason::Watchpoint: return "watchpoint";
    case StopReason::LineMark: return "line marker";
    case StopReason::Exited: return "exited";
    }
    return "";
}

namespace {

// True when the machine has ended, is paused, has a nonzero delay_count or waits for a key; run
// checks this after each single step and returns so the host can take over.
bool interrupted(const Machine& m) {
    return !m.running || m.paused || m.delay_count != 0 || m.waiting_for_key;
}

// Whether a hit count meets a hit condition ("5", ">5", ">=5", "<5", "<=5", "==5", "%5").
bool hit_condition_met(std::string_view condition, unsigned hits, std::string& error) {
    // The two-character operators are tried before their one-character prefixes, so ">=5" matches
    // ">=" rather than ">" followed by "=5", which from_chars would reject.
    std::string_view op;
    for (std::string_view candidate : {">=", "<=", "==", ">", "<", "%"}) {
        if (condition.starts_with(candidate)) {
            op = candidate;
            break;
        }
    }
    // With no operator the whole condition is the number and means equality: "5" is met on the
    // fifth hit only.
    std::string_view digits = condition.substr(op.size());
    while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
    unsigned n = 0;
    // The digits must fill the rest of the text: "5x", ">" alone or an empty condition all fail
    // here.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        error = "bad hit condition '" + std::string(condition) + "'";
        // A malformed condition counts as met, so its breakpoint stops and the error is shown with
        // the stop.
        return true;
    }
    if (op.empty() || op == "==") return hits == n;
    if (op == ">") return hits > n;
    if (op == ">=") return hits >= n;
    if (op == "<") return hits < n;
    if (op == "<=") return hits <= n;
    // "%3" is met on hits 3, 6, 9 and so on; "%0" is never met, which avoids a division by zero.
    return n != 0 && hits % n == 0; // "%"
}

// A value shown from its bytes (a watchpoint's value before the change), without
// touching memory: a scalar as the evaluator shows it, anything else as its bytes.
std::string format_bytes(Evaluator& e, TypeIndex type, const std::vector<uint8_t>& bytes) {
    const debuginfo::Type& t = e.types().at(type);
    const bool scalar = t.kind != debuginfo::TypeKind::Struct &&
                        t.kind != debuginfo::TypeKind::Array && t.size >= 1 && t.size <= 4 &&
                        bytes.size() >= t.size;
    if (scalar) {
        uint32_t n = 0;
        // Bytes are little-endian and are read from the highest index down: bytes {0x34, 0x12} of
        // a 2-byte type give 0x1234.
        for (uint32_t k = t.size; k-- > 0;) n = n << 8 | bytes[k];
        // Sign extension for signed types narrower than 4 bytes: a signed char 0xFF has bit 7 set,
        // becomes 0xFFFFFFFF and shows as -1.
        if (t.is_signed && t.size < 4 && (n >> (8 * t.size - 1)) & 1) n |= ~0u << (8 * t.size);
        // in_memory is false here, so format uses the number as given and reads nothing from
        // memory, which now holds the new value.
        return e.format(Value{type, false, 0, int32_t(n)});
    }
    // Structs, arrays and short buffers are shown as raw bytes, for example "{0x01, 0x02}".
    std::string text = "{";
    char byte[8];
    for (size_t k = 0; k < bytes.size(); ++k) {
        std::snprintf(byte, sizeof byte, k ? ", 0x%02x" : "0x%02x", bytes[k]);
        text += byte;
    }
    return text + "}";
}

} // namespace

Session::Session(Machine& m, debuginfo::DebugInfo info)
    : m_(m), info_(std::move(info)), types_(info_.types), evaluator_(m_, info_, types_) {
    // The session installs its hooks and itself as the machine's step runner; forget_decoded is
    // called whenever the hooks change, here and in refresh_hooks and the destructor.
    m_.debug_hooks = &hooks_;
    m_.step_runner = this;
    forget_decoded(m_);
}

Session::~Session() {
    // The pause is released only if this session set it (holding_), so a pause made by the host
    // stays.
    if (holding_) m_.paused = false;
    m_.debug_hooks = nullptr;
    m_.step_runner = nullptr;
    forget_decoded(m_);
}

// The step-runner entry point ignores its machine argument because the session is bound to m_.
uint64_t Session::run(Machine&, uint64_t max_steps) { return run(max_steps); }

// ---- Breakpoints and watchpoints

void Session::refresh_hooks() {
    // The hook state is rebuilt from scratch each time: every breakpoint bit is cleared and the
    // vector keeps its size.
    hooks_.break_bits.assign(hooks_.break_bits.size(), 0);
    hooks_.breakpoint_count = 0;
    for (const Breakpoint& b : breakpoints_)
        if (b.verified) {
            // Only verified breakpoints get bits, each at its main address and every extra address
            // of the same line.
            hooks_.set_breakpoint(b.address, true);
            for (uint32_t at : b.more_addresses) hooks_.set_breakpoint(at, true);
        }
    hooks_.watches.clear();
    // Watches are built in the same order as watchpoints_, so hooks_.watch_index indexes both
    // lists; run's watch_stop relies on this.
    for (const Watchpoint& w : watchpoints_) {
        Watch watch;
        watch.address = w.address;
        for (uint16_t k = 0; k < w.length; ++k)
            watch.value.push_back(m_.memory[uint16_t(w.address + k)]);
        hooks_.watches.push_back(std::move(watch));
    }
    forget_decoded(m_);
}

const Breakpoint& Session::add_breakpoint(BreakpointSpec spec) {
    Breakpoint b;
    b.id = next_id_++;
    // A breakpoint that cannot be placed is still stored, unverified, with the reason in message,
    // and it never gets a hook bit.
    switch (spec.kind) {
    case BreakpointKind::Line: {
        const std::optional<int32_t> source = info_.find_source(spec.source);
        if (!source) {
            b.message = "no source '" + spec.source + "' in the debug information";
            break;
        }
        const debuginfo::LineEntry* entry = info_.statement_at_or_after(*source, spec.line);
        if (!entry) {
            b.message = "no code at or after line " + std::to_string(spec.line);
            break;
        }
        b.verified = true;
        b.address = entry->low;
        b.source = entry->source;
        b.line = entry->line;
        // A line can be compiled into several statements, for example a loop's condition; each
        // other statement entry for the same source and line also breaks.
        for (const debuginfo::LineEntry& e : info_.lines)
            if (e.statement && e.source == b.source && e.line == b.line && e.low != b.address)
                b.more_addresses.push_back(e.low);
        // A request for a line without code moves to the next line that has code, and the message
        // says so.
        if (entry->line != spec.line)
            b.message = "line " + std::to_string(spec.line) + " has no code: moved to line " +
                        std::to_string(entry->line);
        break;
    }
    case BreakpointKind::Function: {
        const debuginfo::Function* f = info_.find_function(spec.function);
        if (!f) {
            b.message = "no function '" + spec.function + "'";
            break;
        }
        // After the function's entry: its first statement, where its frame is made.
        b.address = f->low;
        // The first statement entry strictly inside the function in info_.lines order is used; if
        // there is none, the breakpoint stays at the entry itself.
        for (const debuginfo::LineEntry& e : info_.lines) {
            if (e.statement && e.low > f->low && e.low < f->high) {
                b.address = e.low;
                break;
            }
        }
        b.verified = true;
        break;
    }
    case BreakpointKind::Address:
        b.verified = true;
        // Address breakpoints are always verified, and only the masked address is kept.
        b.address = spec.address & IMAGE_MASK;
        break;
    }
    // Function and address breakpoints get their source and line from the line table; line
    // breakpoints already have them.
    if (b.verified && b.line == 0) {
        if (const debuginfo::LineEntry* e = info_.line_at(b.address)) {
            b.source = e->source;
            b.line = e->line;
        }
    }
    b.spec = std::move(spec);
    breakpoints_.push_back(std::move(b));
    refresh_hooks();
    return breakpoints_.back();
}

void Session::remove_breakpoint(int id) {
    remove_breakpoints([id](const Breakpoint& b) { return b.id == id; });
}

void Session::remove_breakpoints(const std::function<bool(const Breakpoint&)>& which) {
    std::erase_if(breakpoints_, which);
    refresh_hooks();
}

std::optional<Watchpoint> Session::add_watchpoint(std::string_view expression, std::string& error) {
    // The expression is evaluated in the innermost frame and its address is fixed now; the watch
    // does not follow a local once its frame is gone.
    const std::optional<Value> v = evaluate(expression, 0, error);
    if (!v) return std::nullopt;
    if (!v->in_memory) {
        error = "'" + std::string(expression) + "' is not an object in memory";
        return std::nullopt;
    }
    const uint32_t size = types_.size(v->type);
    // Objects of 1 to 4096 bytes can be watched.
    if (size == 0 || size > 0x1000) {
        error = "cannot watch an object of " + std::to_string(size) + " bytes";
        return std::nullopt;
    }
    Watchpoint w{next_id_++, std::string(expression), v->address, uint16_t(size), v->type};
    watchpoints_.push_back(w);
    refresh_hooks();
    return w;
}

void Session::remove_watchpoint(int id) {
    std::erase_if(watchpoints_, [id](const Watchpoint& w) { return w.id == id; });
    refresh_hooks();
}

// ---- Running

void Session::stop_with(StopReason reason, std::string description) {
    stopped_ = true;
    stop_.reason = reason;
    stop_.description = std::move(description);
    // Any stop resets the mode to Continue, so the next run continues unless a step is started
    // first.
    mode_ = Mode::Continue;
    // The host idles while the client looks; a line-marker break already paused it.
    if (reason != StopReason::Exited) {
        // An exit leaves the machine unpaused because nothing more will run.
        m_.paused = true;
        holding_ = true;
    }
}

void Session::stop_at_entry() {
    stop_ = StopInfo{};
    stop_with(StopReason::Entry, "stopped at the entry, " + where(m_.pc));
}

void Session::start_stepping(Mode mode) {
    // Before any step the session records the starting line, source and frame; step_done compares
    // against these.
    stopped_ = false;
    if (holding_) m_.paused = false;
    holding_ = false;
    stop_ = StopInfo{};
    mode_ = mode;
    // When the pc stands on a breakpoint, that first instruction is stepped past without stopping
    // there again.
    leaving_breakpoint_ = hooks_.is_breakpoint(m_.pc);
    const debuginfo::LineEntry* e = info_.line_at(m_.pc);
    step_source_ = e ? e->source : -1;
    step_line_ = e ? e->line : 0;
    step_frame_ = m_.frame_base;
}

void Session::resume() { start_stepping(Mode::Continue); }
void Session::pause() {
    // Pausing does nothing if the session is already stopped or the program has ended.
    if (stopped_ || !m_.running) return;
    stop_ = StopInfo{};
    stop_with(StopReason::Pause, "paused at " + where(m_.pc));
}
void Session::step_over() {
    // Without a line table every step is one instruction; at a pc that has no line entry, stepping
    // over becomes stepping into until a line is reached.
    if (info_.lines.empty())
        start_stepping(Mode::Instruction);
    else
        start_stepping(info_.line_at(m_.pc) ? Mode::StepOver : Mode::StepInto);
}
void Session::step_into() {
    start_stepping(info_.lines.empty() ? Mode::Instruction : Mode::StepInto);
}
void Session::step_out() { start_stepping(Mode::StepOut); }
void Session::step_instruction() { start_stepping(Mode::Instruction); }

bool Session::run_to(std::string_view source, uint32_t line, std::string& error) {
    const std::optional<int32_t> index = info_.find_source(source);
    const debuginfo::LineEntry* e = index ? info_.statement_at_or_after(*index, line) : nullptr;
    if (!e) {
        error = "no code at or after " + std::string(source) + ":" + std::to_string(line);
        return false;
    }
    // run_to_address_ is set after start_stepping, and RunTo stops only when pc equals it exactly.
    start_stepping(Mode::RunTo);
    run_to_address_ = e->low;
    return true;
}

bool Session::statement_start(uint32_t pc) const {
    const debuginfo::LineEntry* e = info_.line_at(pc);
    // Only the exact first address of a statement entry counts as a statement start, not an
    // address in the middle of one.
    if (!e || !e->statement || e->low != pc) return false;
    const debuginfo::Function* f = info_.function_at(pc);
    return !f || f->low != pc; // a function's entry comes before its frame is made
}

// A smaller frame_base means an outer frame, because callers' frames lie below their callees';
// every mode except Instruction and RunTo ends once the starting frame has returned.
bool Session::step_done(uint32_t pc) const {
    const auto left_the_line = [&] {
        const debuginfo::LineEntry* e = info_.line_at(pc);
        return statement_start(pc) && (e->line != step_line_ || e->source != step_source_);
    };
    switch (mode_) {
    case Mode::Instruction: return true;
    case Mode::RunTo: return pc == run_to_address_;
    case Mode::StepOut: return m_.frame_base < step_frame_;
    case Mode::StepInto: return left_the_line() || m_.frame_base < step_frame_;
    case Mode::StepOver:
        if (m_.frame_base < step_frame_) return true; // returned to the caller
        return m_.frame_base == step_frame_ && left_the_line();
    case Mode::Continue: return false;
    }
    return false;
}

// Each "{expr}" is replaced by its value in the innermost frame, or by "<error>": "x={x}" gives
// "x=5". An unmatched '{' copies the rest verbatim, and the first '}' closes, so braces cannot
// nest.
std::string Session::log_text(const std::string& message) {
    std::string out;
    for (size_t at = 0; at < message.size();) {
        const size_t open = message.find('{', at);
        if (open == std::string::npos) {
            out += message.substr(at);
            break;
        }
        const size_t close = message.find('}', open);
        if (close == std::string::npos) {
            out += message.substr(at);
            break;
        }
        out += message.substr(at, open - at);
        std::string error;
        const std::optional<Value> v =
            evaluate(message.substr(open + 1, close - open - 1), 0, error);
        out += v ? evaluator_.format(*v) : "<" + error + ">";
        at = close + 1;
    }
    return out;
}

bool Session::breakpoint_stops(uint32_t pc) {
    std::vector<int> stopping;
    std::string problem;
    for (Breakpoint& b : breakpoints_) {
        const uint32_t at = pc & IMAGE_MASK;
        // Several breakpoints can share an address, and all of them are checked on the same visit.
        if (!b.verified ||
            (b.address != at && std::find(b.more_addresses.begin(), b.more_addresses.end(), at) ==
                                    b.more_addresses.end()))
            continue;
        if (!b.spec.condition.empty()) {
            std::string error;
            const std::optional<Value> v = evaluate(b.spec.condition, 0, error);
            if (!v) {
                problem = "breakpoint " + std::to_string(b.id) + ": condition: " + error;
                // A failing condition stops without counting a hit, and only the last problem
                // found is shown.
                stopping.push_back(b.id); // a condition that cannot be computed stops
                continue;
            }
            if (evaluator_.number(*v) == 0) continue;
        }
        // Hits are counted only when the condition holds, so a hit condition counts conditional
        // hits.
        ++b.hits;
        if (!b.spec.hit_condition.empty()) {
            std::string error;
            const bool met = hit_condition_met(b.spec.hit_condition, b.hits, error);
            if (!error.empty()) problem = "breakpoint " + std::to_string(b.id) + ": " + error;
            if (!met) continue;
        }
        if (!b.spec.log_message.empty()) {
            if (on_output) on_output(log_text(b.spec.log_message) + "\n");
            // Log points count hits and print, but they never stop.
            continue;
        }
        stopping.push_back(b.id);
    }
    if (stopping.empty()) return false;
    stop_ = StopInfo{};
    stop_.breakpoints = stopping;
    // The description names the first breakpoint that stopped, while stop_.breakpoints lists all
    // of them.
    std::string text = "breakpoint " + std::to_string(stopping.front()) + " at " + where(pc);
    if (!problem.empty()) text += " (" + problem + ")";
    stop_with(StopReason::Breakpoint, text);
    const auto temporary = [&](const Breakpoint& b) {
        return b.spec.temporary &&
               std::find(stopping.begin(), stopping.end(), b.id) != stopping.end();
    };
    // Only temporary breakpoints that actually stopped are removed; one whose condition was false
    // stays.
    if (std::any_of(breakpoints_.begin(), breakpoints_.end(), temporary))
        remove_breakpoints(temporary);
    return true;
}

uint64_t Session::run(uint64_t budget) {
    if (stopped_) return 0;
    if (!m_.running) {
        stop_with(StopReason::Exited, "the program ended");
        return 0;
    }
    // The old value comes from the watch's previous bytes and the new value is read from memory;
    // watch_index is valid for both lists because refresh_hooks builds them in the same order.
    const auto watch_stop = [&] {
        const Watch& w = hooks_.watches[hooks_.watch_index];
        const Watchpoint& wp = watchpoints_[hooks_.watch_index];
        stop_ = StopInfo{};
        stop_.watchpoint = wp.id;
        stop_.writer_pc = hooks_.writer_pc;
        stop_.old_value = format_bytes(evaluator_, wp.type, w.previous);
        stop_.new_value = evaluator_.format(Value{wp.type, true, wp.address, 0});
        stop_with(StopReason::Watchpoint,
                  "watchpoint " + std::to_string(wp.id) + " (" + wp.expression + ") changed by " +
                      where(hooks_.writer_pc) + ": " + stop_.old_value + " -> " + stop_.new_value);
    };
    uint64_t done = 0;
    while (done < budget && !stopped_) {
        const uint32_t pc = m_.pc;
        // In Continue mode the fast runner goes until a hook fires or the budget is spent; a
        // breakpoint that does not stop sets leaving_breakpoint_, so the next pass single-steps
        // over it.
        if (mode_ == Mode::Continue && !leaving_breakpoint_) {
            hooks_.stop = DebugStop::None;
            done += run_steps(m_, budget - done);
            if (hooks_.stop == DebugStop::Breakpoint) {
                if (breakpoint_stops(m_.pc)) break;
                leaving_breakpoint_ = true;
                continue;
            }
            if (hooks_.stop == DebugStop::Watch) watch_stop();
            break; // the budget is spent, or the program stopped by itself
        }
        // One instruction: stepping, or running past the breakpoint it stands on.
        if (!leaving_breakpoint_ && !m_.waiting_for_key && hooks_.is_breakpoint(pc) &&
            breakpoint_stops(pc))
            break;
        // Only the first instruction after a breakpoint is exempt.
        leaving_breakpoint_ = false;
        step(m_);
        ++done;
        // watched_change is given the pc from before the step, the instruction that did the write.
        if (!hooks_.watches.empty() && watched_change(m_, pc)) {
            watch_stop();
            break;
        }
        // Breaking here leaves stopped_ false while the program waits; if it paused itself, the
        // code after the loop reports that as a line-marker stop.
        if (interrupted(m_)) break;
        if (mode_ != Mode::Continue && step_done(m_.pc)) {
            stop_ = StopInfo{};
            stop_with(StopReason::Step, "stepped to " + where(m_.pc));
        }
    }
    // The session's own stops were already recorded; only an end or a pause made by the program
    // itself is reported here.
    if (!stopped_ && !m_.running) {
        stop_ = StopInfo{};
        stop_with(StopReason::Exited, "the program ended");
    } else if (!stopped_ && m_.paused) {
        stop_ = StopInfo{};
        stop_with(StopReason::LineMark, "line-marker break at " + where(m_.pc));
    }
    return done;
}

// ---- Inspecting

std::string Session::where(uint32_t pc) const {
    // Gives "file:line" with the directory removed from the path, or the masked address as six hex
    // digits when the pc has no line or its source is out of range.
    if (const debuginfo::LineEntry* e = info_.line_at(pc)) {
        if (e->source >= 0 && size_t(e->source) < info_.sources.size()) {
            std::string path = info_.sources[size_t(e->source)].path;
            if (const size_t slash = path.rfind('/'); slash != std::string::npos)
                path = path.substr(slash + 1);
            return path + ":" + std::to_string(e->line);
        }
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%06x", unsigned(pc & IMAGE_MASK));
    return buffer;
}

std::vector<Frame> Session::frames(unsigned limit) const {
    std::vector<Frame> out;
    uint32_t pc = m_.pc & IMAGE_MASK;
    uint16_t base = m_.frame_base;
    // Each frame holds a 3-byte little-endian return address at its base, followed by the caller's
    // 2-byte frame base at base+3.
    const auto read24 = [&](uint16_t at) {
        return uint32_t(m_.memory[at]) | uint32_t(m_.memory[uint16_t(at + 1)]) << 8 |
               uint32_t(m_.memory[uint16_t(at + 2)]) << 16;
    };
    // A caller's pc is its return address, after the call: its line is the call's.
    const auto add = [&](uint32_t at, uint16_t frame) {
        Frame f;
        f.pc = at;
        f.frame_base = frame;
        // Only the innermost frame uses its own pc; each caller's pc is a return address, so at-1
        // finds the call even when the call is the last instruction of a line or function.
        const uint32_t look = out.empty() ? at : at - 1;
        f.function = info_.function_at(look);
        if (const debuginfo::LineEntry* e = info_.line_at(look)) {
            f.source = e->source;
            f.line = e->line;
        }
        out.push_back(f);
    };
    // At a function's entry its frame is not made yet: the return address lies at
    // frame_top, and frame_base is still the caller's.
    const debuginfo::Function* f = info_.function_at(pc);
    // At a function's entry the innermost frame takes frame_top as its base and its return
    // address; the loop then continues from m_.frame_base, the caller's frame.
    if (f && f->low == pc) {
        add(pc, m_.frame_top);
        pc = read24(m_.frame_top);
    }
    while (out.size() < limit) {
        const debuginfo::Function* in = info_.function_at(out.empty() ? pc : pc - 1);
        add(pc, base);
        // A pc outside every function still gets a frame, but the walk ends there.
        if (!in) break;
        const uint32_t back = read24(base);
        const uint16_t caller_base = read16(m_, uint16_t(base + 3));
        // Frames lie above their callers' frames; anything else ends the chain.
        if (!info_.function_at(back - 1) || caller_base >= base) break;
        pc = back;
        base = caller_base;
    }
    return out;
}

Scope Session::scope_of(const Frame& frame) const {
    return Scope{frame.frame_base, frame.function, frame.pc};
}

std::optional<Value> Session::evaluate(std::string_view text, unsigned frame, std::string& error,
                                       bool allow_writes) {
    // Frames up to the requested index are built; an index past the stack gets an empty Scope with
    // no function and a frame base of 0.
    const std::vector<Frame> all = frames(frame + 1);
    const Scope scope = frame < all.size() ? scope_of(all[frame]) : Scope{};
    return evaluator_.evaluate(text, scope, error, allow_writes);
}

std::vector<DisassembledInstruction>
Session::disassemble(uint32_t address, int32_t instruction_offset, uint32_t count) {
    const uint32_t length = std::min<uint32_t>(m_.image_length, IMAGE_SIZE);
    // The whole image is decoded once and cached; later calls reuse the starts and texts.
    if (instruction_starts_.empty()) {
        for (assembler::DecodedInstruction& d :
             assembler::decode_instructions({m_.image.data(), length})) {
            instruction_starts_.push_back(d.offset);
            instruction_texts_.push_back(std::move(d.text));
        }
    }
    const auto& starts = instruction_starts_;
    // The index of the instruction holding address; before the code it counts back a
    // byte per place, past the end forward likewise.
    int64_t index;
    // With starts {0, 2, 5} and length 8, address 6 gives index 2; offset -1 and count 3 then list
    // addresses 2, 5 and 8, the last one past the code with no text.
    if (starts.empty() || address < starts.front()) {
        // Before the code each place is one byte: with the first start at 4, address 1 gives index
        // -3, which maps back to address 1.
        index = -int64_t(starts.empty() ? 0 : starts.front() - address);
    } else {
        index =
            int64_t(std::upper_bound(starts.begin(), starts.end(), address) - starts.begin()) - 1;
        // Past the image end, the index counts bytes beyond the last instruction in the same way.
        if (address >= length) index = int64_t(starts.size()) + (address - length);
    }
    std::vector<DisassembledInstruction> out;
    out.reserve(count);
    const int64_t first = index + instruction_offset;
    const int64_t n = int64_t(starts.size());
    for (int64_t k = first; k < first + int64_t(count); ++k) {
        DisassembledInstruction d;
        if (k < 0) {
            d.address = uint32_t(int64_t(n ? starts.front() : 0) + k);
        } else if (k >= n) {
            d.address = length + uint32_t(k - n);
        } else {
            d.address = starts[size_t(k)];
            // An instruction's bytes run to the next instruction's start, or to the image end for
            // the last one.
            const uint32_t end = size_t(k + 1) < starts.size() ? starts[size_t(k + 1)] : length;
            char byte[4];
            for (uint32_t at = d.address; at < end; ++at) {
                std::snprintf(byte, sizeof byte, "%02X", m_.image[at]);
                if (!d.bytes.empty()) d.bytes += ' ';
                d.bytes += byte;
            }
            d.text = instruction_texts_[size_t(k)];
            if (const debuginfo::LineEntry* e = info_.line_at(d.address)) {
                d.source = e->source;
                d.line = e->line;
                // line_start marks an instruction that begins its line entry, not one inside it.
                d.line_start = e->low == d.address;
            }
        }
        // Every listed address is masked, including the ones outside the code.
        d.address &= IMAGE_MASK;
        out.push_back(std::move(d));
    }
    return out;
}

} // namespace orv::debug
