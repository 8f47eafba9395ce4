// The step: key-wait completion, fetch and dispatch through the two tables.
#include "vm/step.h"

#include "syslib/system_functions.h"
#include "vm/instructions.h"
#include "vm/opcodes.h"

namespace orv {

namespace {

void unassigned(Machine&) {}

} // namespace

const std::array<InstructionHandler, 0x80> kInstructionHandlers = [] {
    std::array<InstructionHandler, 0x80> table{};
    table.fill(&unassigned);
#define ORV_HANDLER(value, name, format) table[value] = &op::name;
    ORV_OPCODE_LIST(ORV_HANDLER)
#undef ORV_HANDLER
    return table;
}();

namespace {

// One instruction: a pending key wait is completed, or one byte is fetched and
// dispatched through the instruction or the system-function table.
inline void step_inline(Machine& m) {
    if (m.waiting_for_key) [[unlikely]] {
        if (m.pending_key & 0x80) {
            m.pending_key &= 0x7F;
            m.waiting_for_key = false;
            m.a = m.pending_key;
            push_a(m);
        }
        return;
    }
    const uint8_t code = fetch_u8(m);
    if (code & 0x80) {
        if (code <= SYSTEM_FUNCTION_LAST) kSystemFunctions[code & 0x7F](m);
        return;
    }
    kInstructionHandlers[code](m);
}

} // namespace

void step(Machine& m) { step_inline(m); }

namespace {

// What ends a run of steps: the program ended or stopped at a marker, a delay
// began, or it waits for a key (a pending key is taken by the next step).
inline bool run_interrupted(const Machine& m) {
    return !m.running || m.paused || m.delay_count != 0 || m.waiting_for_key;
}

} // namespace

#if defined(__GNUC__)
// Threaded dispatch: every handler ends with its own indirect jump to the next one,
// which the branch predictor follows far better than a single shared jump. Only
// system functions, EXIT and LINE_MARK can interrupt a run, so only they test the
// run state.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
uint64_t run_steps(Machine& m, uint64_t max_steps) {
    uint64_t done = 0;
    if (max_steps == 0) return 0;
    if (m.waiting_for_key) {
        step_inline(m);
        done = 1;
        if (run_interrupted(m)) return done;
    }
    const void* table[256];
    for (const void*& entry : table) entry = &&unassigned;
#define ORV_LABEL(value, name, format) table[value] = &&op_##name;
    ORV_OPCODE_LIST(ORV_LABEL)
#undef ORV_LABEL
    for (unsigned c = SYSTEM_FUNCTION_FIRST; c <= SYSTEM_FUNCTION_LAST; ++c)
        table[c] = &&system_function;
    uint8_t code;

#define ORV_NEXT()                                                                                 \
    do {                                                                                           \
        if (done == max_steps) return done;                                                        \
        ++done;                                                                                    \
        code = fetch_u8(m);                                                                        \
        goto* table[code];                                                                         \
    } while (0)

    ORV_NEXT();
#define ORV_HANDLER_LABEL(value, name, format)                                                     \
    op_##name : op::name(m);                                                                       \
    if constexpr (value == uint8_t(Opcode::EXIT) || value == uint8_t(Opcode::LINE_MARK)) {         \
        if (run_interrupted(m)) return done;                                                       \
    }                                                                                              \
    ORV_NEXT();
    ORV_OPCODE_LIST(ORV_HANDLER_LABEL)
#undef ORV_HANDLER_LABEL
unassigned:
    ORV_NEXT();
system_function:
    kSystemFunctions[code & 0x7F](m);
    if (run_interrupted(m)) return done;
    ORV_NEXT();
#undef ORV_NEXT
}
#pragma GCC diagnostic pop
#else
uint64_t run_steps(Machine& m, uint64_t max_steps) {
    uint64_t done = 0;
    while (done < max_steps) {
        step_inline(m);
        ++done;
        if (run_interrupted(m)) break;
    }
    return done;
}
#endif

void end_program(Machine& m) {
    close_all_files(m);
    m.running = false;
}

void EndProgram(Machine& m) { end_program(m); }

} // namespace orv
