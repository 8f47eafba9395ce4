// The step: key-wait completion, fetch and dispatch through the two tables.
#include "vm/step.h"

#include <algorithm>
#include <cstring>

#include "vm/debug_hooks.h"
#include "vm/fused.h"
#include "vm/instructions.h"
#include "vm/opcodes.h"
#include "vm/system_library.h"

namespace orv {

namespace {

void unassigned(Machine&) {}

} // namespace

const std::array<InstructionHandler, 0x80> kInstructionHandlers = [] {
    std::array<InstructionHandler, 0x80> table{};
    table.fill(&unassigned);
#define ORV_HANDLER(value, name, format)                                                           \
    if (runs_on_registers(value)) table[value] = &run_instruction<value>;
    ORV_OPCODE_LIST(ORV_HANDLER)
#undef ORV_HANDLER
    table[uint8_t(Opcode::PUSH_STRING)] = &op::PUSH_STRING;
    table[uint8_t(Opcode::INIT_DATA)] = &op::INIT_DATA;
    table[uint8_t(Opcode::EXIT)] = &op::EXIT;
    table[uint8_t(Opcode::LINE_MARK)] = &op::LINE_MARK;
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

bool watched_change(Machine& m, uint32_t writer_pc) {
    DebugHooks& hooks = *m.debug_hooks;
    for (unsigned i = 0; i < hooks.watches.size(); ++i) {
        Watch& w = hooks.watches[i];
        const size_t length = w.value.size();
        bool same = true;
        if (w.address + length <= MEMORY_SIZE) {
            same = std::memcmp(&m.memory[w.address], w.value.data(), length) == 0;
        } else {
            for (size_t k = 0; k < length && same; ++k)
                same = m.memory[uint16_t(w.address + k)] == w.value[k];
        }
        if (same) continue;
        w.previous = w.value;
        for (size_t k = 0; k < length; ++k) w.value[k] = m.memory[uint16_t(w.address + k)];
        hooks.stop = DebugStop::Watch;
        hooks.writer_pc = writer_pc;
        hooks.watch_index = i;
        return true;
    }
    return false;
}

namespace {

// What ends a run of steps: the program ended or stopped at a marker, a delay
// began, or it waits for a key (a pending key is taken by the next step).
inline bool run_interrupted(const Machine& m) {
    return !m.running || m.paused || m.delay_count != 0 || m.waiting_for_key;
}

} // namespace

#if defined(__GNUC__)
namespace {

// One element of a fused sequence, its opcode byte already passed.
template <uint16_t E, bool Plain = false, bool ByteElement = false>
[[gnu::always_inline]] inline void run_element(exec::BatchCore& c) {
    if constexpr (Plain && E == seq::LOAD_DWORD) {
        uint32_t value;
        std::memcpy(&value, c.memory + uint16_t(c.fetch_u16<false>()), 4);
        c.push_value(value);
    } else if constexpr (Plain && E == seq::STORE) {
        c.r.b = c.pop();
        c.r.a = c.pop();
        if constexpr (ByteElement) {
            c.forget_held(); // the element may lie anywhere, the ring included
            c.memory[uint16_t(c.r.a)] = static_cast<uint8_t>(c.r.b);
        } else {
            std::memcpy(c.memory + uint16_t(c.r.a), &c.r.b, 4);
        }
        c.push_value(c.r.b);
    } else if constexpr (Plain && (E == seq::PRE_INC || E == seq::PRE_DEC || E == seq::POST_INC ||
                                   E == seq::POST_DEC)) {
        c.r.a = c.pop();
        uint8_t* const at = c.memory + uint16_t(c.r.a);
        uint32_t old_value;
        std::memcpy(&old_value, at, 4);
        const uint32_t value =
            old_value + (E == seq::PRE_INC || E == seq::POST_INC ? 1 : 0xFFFFFFFFu);
        std::memcpy(at, &value, 4);
        c.push_value(E == seq::PRE_INC || E == seq::PRE_DEC ? value : old_value);
    } else if constexpr (E == seq::DROP_ONE) {
        exec::drop_one(c);
    } else if constexpr (E == seq::CALL_ENTER) {
        exec::execute<uint8_t(Opcode::CALL), false>(c);
        ++c.r.pc; // the ENTER that the call lands on
        exec::execute<uint8_t(Opcode::ENTER), false>(c);
    } else {
        exec::execute<uint8_t(E), false>(c);
    }
}

// A fused sequence: its instructions one after the other, each after the fetch of
// its opcode byte, exactly as single steps would run them.
// Plain (fused.h), the sequence's STORE, increment or decrement pops again the
// absolute dword reference that its first instruction pushed (or the byte reference of
// its REF_BYTE_IDX), and no constant address it names wraps at the end of memory or
// reaches the ring.
template <unsigned K, bool Plain = false, unsigned I = 0>
[[gnu::always_inline]] inline void run_fused(exec::BatchCore& c) {
    if constexpr (I == 0) c.enter_code();
    if constexpr (I < kFusedPatterns[K].length) {
        ++c.r.pc;
        run_element<kFusedPatterns[K].elements[I], Plain, stores_byte_element(kFusedPatterns[K])>(
            c);
        run_fused<K, Plain, I + 1>(c);
    }
}

} // namespace

// Threaded dispatch on the pre-decoded kinds (vm/fused.h): every handler ends with its
// own indirect jump to the next one, which the branch predictor follows far better
// than a single shared jump. A kind is decoded the first time execution reaches its
// offset. The registers live in locals (a Core, instructions.h) and go back to the record around
// every call that needs them there: system functions, the few instructions without
// a register form, a single step. Only system functions, EXIT and LINE_MARK can
// interrupt a run, so only they test the run state; a fused sequence holds none of
// them. A fused sequence that would pass the step budget runs as single steps.
//
// Watching (debug_hooks.h: watchpoints set), every instruction is decoded alone and
// followed by a comparison of the watched bytes; a change ends the batch there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
namespace {

template <bool Watching> uint64_t run_batch(Machine& m, uint64_t max_steps) {
    uint64_t left = max_steps;
    if (left == 0) return 0;
    if (m.waiting_for_key) {
        step_inline(m);
        --left;
        if (run_interrupted(m)) return 1;
    }
#if !defined(__EMSCRIPTEN__)
    static const void* const kLabels[256] = {&&undecoded, &&system_function, &&unassigned,
#define ORV_LABEL(value, name, format) &&op_##name,
                                             ORV_OPCODE_LIST(ORV_LABEL)
#undef ORV_LABEL
#define ORV_FUSED_LABEL(name, ...) &&fused_##name,
                                                     ORV_FUSED_LIST(ORV_FUSED_LABEL)
#undef ORV_FUSED_LABEL
#define ORV_PLAIN_LABEL(name) &&plain_##name,
                                                         ORV_PLAIN_LIST(ORV_PLAIN_LABEL)
#undef ORV_PLAIN_LABEL
                                                 && breakpoint,
                                             &&drop_one};
#endif
    uint8_t* const decoded = m.decoded.data();
    exec::BatchCore c{exec::load_registers(m), m.memory.data(), m.image.data(), m};

    // Watching: where the instruction that runs began, and the first watched range's
    // first four bytes (or fewer) kept in a local so that the usual single watchpoint
    // costs one load and compare per instruction; the full comparison runs when they
    // differ, or after every instruction when there are more ranges or one that wraps.
    // The comparison before the first instruction finds what the last batch left: a
    // further range that the instruction which stopped it changed too, whose writer
    // that instruction still is.
    uint32_t instruction_pc = Watching ? m.debug_hooks->writer_pc : c.r.pc;
    uint16_t quick_address = 0;
    uint32_t quick_mask = 0, quick_value = 0;
    bool quick_only = false;
    if constexpr (Watching) {
        const Watch& w = m.debug_hooks->watches.front();
        const size_t length = w.value.size();
        quick_address = w.address <= MEMORY_SIZE - 4 ? w.address : uint16_t(MEMORY_SIZE - 4);
        for (size_t k = 0; k < std::min<size_t>(length, 4); ++k) {
            const unsigned byte = w.address + k - quick_address;
            if (byte < 4) quick_mask |= 0xFFu << (8 * byte);
        }
        quick_only =
            m.debug_hooks->watches.size() == 1 && length <= 4 && w.address + length <= MEMORY_SIZE;
        quick_value = exec::load_le32(c.memory + quick_address) & quick_mask;
    }
#if defined(__EMSCRIPTEN__)
// WebAssembly has no indirect jump: a goto through the label table becomes a load of
// the label's number from the table and a branch on it. A switch on the kind itself
// saves that load; every handler ends with a jump to this one switch, which is where
// the label table's gotos would all have gone anyway.
#define ORV_NEXT() goto dispatch
#else
#define ORV_NEXT() goto* kLabels[decoded[c.r.pc & IMAGE_MASK]]
#endif
#define ORV_DISPATCH()                                                                             \
    do {                                                                                           \
        c.end_handler();                                                                           \
        if constexpr (Watching) {                                                                  \
            if (!quick_only ||                                                                     \
                (exec::load_le32(c.memory + quick_address) & quick_mask) != quick_value) {         \
                if (watched_change(m, instruction_pc)) goto out;                                   \
            }                                                                                      \
            instruction_pc = c.r.pc;                                                               \
        }                                                                                          \
        ORV_NEXT();                                                                                \
    } while (0)
// Runs `call` on the record: the registers go there first and come back after.
#define ORV_ON_RECORD(call)                                                                        \
    do {                                                                                           \
        exec::store_registers(m, c.r);                                                             \
        call;                                                                                      \
        c.r = exec::load_registers(m);                                                             \
    } while (0)

    ORV_DISPATCH();

#if defined(__EMSCRIPTEN__)
dispatch:
    switch (decoded[c.r.pc & IMAGE_MASK]) {
    case KIND_UNDECODED: goto undecoded;
    case KIND_SYSTEM_FUNCTION: goto system_function;
    case KIND_UNASSIGNED: goto unassigned;
#define ORV_OPCODE_CASE(value, name, format)                                                       \
    case KIND_FIRST_OPCODE + value: goto op_##name;
        ORV_OPCODE_LIST(ORV_OPCODE_CASE)
#undef ORV_OPCODE_CASE
#define ORV_FUSED_CASE(name, ...)                                                                  \
    case KIND_FIRST_FUSED + static_cast<unsigned>(Fused::name): goto fused_##name;
        ORV_FUSED_LIST(ORV_FUSED_CASE)
#undef ORV_FUSED_CASE
#define ORV_PLAIN_CASE(name)                                                                       \
    case KIND_FIRST_PLAIN + static_cast<unsigned>(PlainKind::name): goto plain_##name;
        ORV_PLAIN_LIST(ORV_PLAIN_CASE)
#undef ORV_PLAIN_CASE
    case KIND_DROP_ONE: goto drop_one;
    default: goto breakpoint;
    }
#endif

undecoded : {
    const uint32_t at = c.r.pc & IMAGE_MASK;
    decoded[at] = decode_kind(m, c.r.pc);
    m.decoded_low = std::min(m.decoded_low, at);
    m.decoded_high = std::max(m.decoded_high, at);
    ORV_DISPATCH();
}

#define ORV_HANDLER_LABEL(value, name, format)                                                     \
    op_##name : if (left == 0) goto out;                                                           \
    --left;                                                                                        \
    if constexpr (runs_on_registers(value)) {                                                      \
        ++c.r.pc;                                                                                  \
        exec::execute<value>(c);                                                                   \
    } else {                                                                                       \
        ORV_ON_RECORD((++m.pc, kInstructionHandlers[value](m)));                                   \
        if (run_interrupted(m)) goto out;                                                          \
    }                                                                                              \
    ORV_DISPATCH();
    ORV_OPCODE_LIST(ORV_HANDLER_LABEL)
#undef ORV_HANDLER_LABEL

// A fused sequence, plain or not; one that would pass the budget runs as single steps,
// and so does every one while watching (none is decoded then).
#define ORV_SEQUENCE(name, plain)                                                                  \
    {                                                                                              \
        constexpr unsigned K = static_cast<unsigned>(Fused::name);                                 \
        if (Watching || left < kFusedPatterns[K].steps) goto one_step;                             \
        left -= kFusedPatterns[K].steps;                                                           \
        run_fused<K, plain>(c);                                                                    \
        ORV_DISPATCH();                                                                            \
    }
#define ORV_FUSED_HANDLER(name, ...) fused_##name : ORV_SEQUENCE(name, false)
    ORV_FUSED_LIST(ORV_FUSED_HANDLER)
#undef ORV_FUSED_HANDLER
#define ORV_PLAIN_HANDLER(name) plain_##name : ORV_SEQUENCE(name, true)
    ORV_PLAIN_LIST(ORV_PLAIN_HANDLER)
#undef ORV_PLAIN_HANDLER
#undef ORV_SEQUENCE

drop_one:
    if (left == 0) goto out;
    --left;
    ++c.r.pc;
    exec::drop_one(c);
    ORV_DISPATCH();
unassigned:
    if (left == 0) goto out;
    --left;
    ++c.r.pc;
    ORV_DISPATCH();
system_function:
    if (left == 0) goto out;
    --left;
    ORV_ON_RECORD(kSystemFunctions[m.image[m.pc++ & IMAGE_MASK] & 0x7F](m));
    if (run_interrupted(m)) goto out;
    ORV_DISPATCH();
breakpoint:
    m.debug_hooks->stop = DebugStop::Breakpoint;
    goto out;
one_step:
    if (left == 0) goto out;
    --left;
    ORV_ON_RECORD(step_inline(m));
    if (run_interrupted(m)) goto out;
    ORV_DISPATCH();
#undef ORV_DISPATCH
#undef ORV_NEXT
#undef ORV_ON_RECORD
out:
    exec::store_registers(m, c.r);
    return max_steps - left;
}

} // namespace
#pragma GCC diagnostic pop

uint64_t run_steps(Machine& m, uint64_t max_steps) {
    if (m.debug_hooks && !m.debug_hooks->watches.empty()) [[unlikely]]
        return run_batch<true>(m, max_steps);
    return run_batch<false>(m, max_steps);
}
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
