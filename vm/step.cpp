// The step: key-wait completion, fetch and dispatch through the two tables.
#include "vm/step.h"

#include "syslib/system_functions.h"
#include "vm/instructions.h"
#include "vm/opcodes.h"

namespace orv {

namespace {

void unassigned(Machine&) {}

// One instruction. The opcode switch is generated from the same list as the
// handler table, so the compiler inlines every handler into one jump table.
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
    switch (code) {
#define ORV_DISPATCH(value, name, format)                                                          \
    case value: op::name(m); return;
        ORV_OPCODE_LIST(ORV_DISPATCH)
#undef ORV_DISPATCH
    default: return;
    }
}

} // namespace

const std::array<InstructionHandler, 0x80> kInstructionHandlers = [] {
    std::array<InstructionHandler, 0x80> table{};
    table.fill(&unassigned);
#define ORV_HANDLER(value, name, format) table[value] = &op::name;
    ORV_OPCODE_LIST(ORV_HANDLER)
#undef ORV_HANDLER
    return table;
}();

void step(Machine& m) { step_inline(m); }

uint64_t run_steps(Machine& m, uint64_t max_steps) {
    uint64_t done = 0;
    while (done < max_steps) {
        step_inline(m);
        ++done;
        if (!m.running || m.paused || m.delay_count != 0 ||
            (m.waiting_for_key && !(m.pending_key & 0x80))) [[unlikely]]
            break;
    }
    return done;
}

void end_program(Machine& m) {
    close_all_files(m);
    m.running = false;
}

void EndProgram(Machine& m) { end_program(m); }

} // namespace orv
