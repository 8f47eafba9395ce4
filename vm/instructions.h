// The instructions, each written once.
//
// Every instruction has one body, in execute<>() below. It runs on a Core: the
// registers copied into locals (so the compiler keeps pc, the stack index and the
// frame in machine registers instead of reloading them after every byte stored to
// machine memory), memory and the image reached through plain pointers, and the ring
// slots a handler pushes held in locals until it ends. The single step (step.cpp)
// loads a Core from the record, runs one body and stores it back; the batch runner
// keeps one Core for a whole run and reaches the same bodies through its pre-decoded
// kinds, one at a time or several in a row for a fused sequence (fused.h).
//
// The four instructions that reach beyond the registers (strings, initial data, EXIT,
// LINE_MARK) work on the record itself: both ways of running call their handlers in
// namespace op with the registers stored there.
//
// Conventions: operands come from the code stream in the order they stand; every
// address sum wraps at 16 bits through uint16_t; arithmetic wraps at 32 bits on
// uint32_t, with the machine's division and shift rules from arithmetic.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "vm/arithmetic.h"
#include "vm/debugger.h"
#include "vm/fetch.h"
#include "vm/machine.h"
#include "vm/opcodes.h"

namespace orv {

void end_program(Machine& m);

// ---- The instructions that work on the record

namespace op {

// Every result goes through work register A, so after an instruction that pushes,
// A holds the value it pushed.
inline void push_value(Machine& m, uint32_t v) {
    m.a = v;
    push_a(m);
}

// Copies the scrambled string at pc into the string pool, terminator included. At
// most MEMORY_SCAN_LIMIT bytes (one lap of memory) are copied: a string whose
// terminator lies further on, or nowhere (under a non-zero key an image without the
// key byte never ends a string), is cut there. Then no terminator is written, pc rests
// just after the last byte copied and the next instruction is fetched from there, in
// the middle of the string's bytes.
inline void PUSH_STRING(Machine& m) {
    push_value(m, (REF_SIZE_STRING << 16) | m.string_pointer);
    const uint8_t key = m.string_key;
    for (uint32_t left = MEMORY_SCAN_LIMIT; left > 0;) {
        // A run that wraps neither in the image nor in memory; the byte equal to the
        // key decodes to the terminator.
        const uint32_t at = m.pc & IMAGE_MASK;
        uint32_t run = std::min({left, IMAGE_SIZE - at, MEMORY_SIZE - m.string_pointer});
        const uint8_t* from = &m.image[at];
        const void* end = std::memchr(from, key, run);
        if (end) run = uint32_t(static_cast<const uint8_t*>(end) - from) + 1;
        uint8_t* to = &m.memory[m.string_pointer];
        for (uint32_t i = 0; i < run; ++i) to[i] = static_cast<uint8_t>(from[i] ^ key);
        m.pc += run;
        m.string_pointer = static_cast<uint16_t>(m.string_pointer + run);
        left -= run;
        if (end) break;
    }
    if (m.string_pointer >= STRING_POOL_LIMIT) m.string_pointer = STRING_POOL;
}

// Copies count (at most 0xFFFF) bytes of the code stream, as they stand, to memory.
inline void INIT_DATA(Machine& m) {
    uint16_t address = static_cast<uint16_t>(fetch_u16(m));
    for (uint32_t left = fetch_u16(m); left > 0;) {
        const uint32_t at = m.pc & IMAGE_MASK;
        const uint32_t run = std::min({left, IMAGE_SIZE - at, MEMORY_SIZE - address});
        std::memcpy(&m.memory[address], &m.image[at], run);
        m.pc += run;
        address = static_cast<uint16_t>(address + run);
        left -= run;
    }
}

inline void EXIT(Machine& m) { end_program(m); }

inline void LINE_MARK(Machine& m) { line_mark(m, fetch_u24(m)); }

} // namespace op

// Whether the instruction has a body on a Core (else both ways of running call its
// handler in op with the registers stored in the record).
inline constexpr bool runs_on_registers(uint8_t code) {
    return code != uint8_t(Opcode::PUSH_STRING) && code != uint8_t(Opcode::INIT_DATA) &&
           code != uint8_t(Opcode::EXIT) && code != uint8_t(Opcode::LINE_MARK);
}

namespace exec {

// Four bytes of memory as a little-endian number, read unaligned.
[[gnu::always_inline]] inline uint32_t load_le32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// Everything here is inlined into the runner, so that its locals stay in registers.
#define ORV_INLINE [[gnu::always_inline]] inline

struct Registers {
    uint32_t pc;
    uint32_t a;
    uint32_t b;
    uint32_t condition;
    // 16-bit and 8-bit registers held in full words: kept in separate machine
    // registers, never packed together, across the runner's dispatch.
    uint32_t frame_base;  // always below 0x10000
    uint32_t frame_top;   // always below 0x10000
    uint32_t stack_index; // always below 0x100
};

ORV_INLINE Registers load_registers(const Machine& m) {
    return {m.pc, m.a, m.b, m.condition, m.frame_base, m.frame_top, m.stack_index};
}

ORV_INLINE void store_registers(Machine& m, const Registers& r) {
    m.pc = r.pc;
    m.a = r.a;
    m.b = r.b;
    m.condition = r.condition;
    m.frame_base = static_cast<uint16_t>(r.frame_base);
    m.frame_top = static_cast<uint16_t>(r.frame_top);
    m.stack_index = static_cast<uint8_t>(r.stack_index);
}

// The ring slots one handler may hold in locals: six, the two below the stack index at
// the start of the handler and the four from it upwards (HELD_START is that index).
#define ORV_HELD_SLOTS(X) X(0) X(1) X(2) X(3) X(4) X(5)
inline constexpr unsigned HELD_START = 2;
inline constexpr unsigned HELD_COUNT = 6;

// The state one instruction works on.
//
// Within one handler, the ring slots it pushes are held in locals: a pop takes a held
// value instead of reading the ring back, and a slot is written to the ring once, when
// the handler ends, however often it was pushed (in a fused sequence, operands pass
// through machine registers). Memory stays exactly as single steps leave it:
// - before every read of machine memory, the held slots are written out, so a read
//   that reaches the ring sees them;
// - before every write, they are written out and forgotten, so a write that lands on
//   the ring is neither overwritten later nor missed by a pop;
// - plain sequences (fused.h) skip both for their constant addresses, which the
//   decoder proved clear of the ring.
// The runner ends every handler with end_handler(); `slot` and the two masks are then
// known to the compiler at every push and pop, and the slots live in machine registers.
//
// The register holder is Registers (the batch runner's locals, slots held) or Machine&
// (a single step works on the record in place and holds nothing: with one handler
// there is nothing to gain).
template <class Holder> struct Core {
    static constexpr bool kHolds = !std::is_reference_v<Holder>;
    Holder r;
    uint8_t* memory;
    const uint8_t* image;
    Machine& m; // the rest of the record (debugger marks, string key)
    // Separate fields, not an array, so that they become separate locals.
#define ORV_SLOT_FIELD(k) uint32_t value##k = 0;
    ORV_HELD_SLOTS(ORV_SLOT_FIELD)
#undef ORV_SLOT_FIELD
    uint32_t held = 0;          // a bit per slot whose value is held
    uint32_t dirty = 0;         // a bit per slot not yet written to the ring
    unsigned slot = HELD_START; // where the stack index stands (wraps below 0)
    // Inside a fused sequence, the image at the pc `code_pc`: unchecked fetches read
    // at a constant distance from it (the decoder fused only sequences that end, with
    // their operands, before the image does, so no fetch there wraps).
    const uint8_t* code = nullptr;
    uint32_t code_pc = 0;

    // ---- Code stream, as fetch.h reads it

    // Where unchecked fetches read from now on: the sequence starting at pc, or the
    // code a call inside a sequence went to.
    ORV_INLINE void enter_code() {
        code = image + (r.pc & IMAGE_MASK);
        code_pc = r.pc;
    }
    template <bool Checked = true> ORV_INLINE uint32_t fetch_u8() {
        if constexpr (!Checked) return code[r.pc++ - code_pc];
        return image[r.pc++ & IMAGE_MASK];
    }
    template <unsigned N, bool Checked> ORV_INLINE uint32_t fetch_le() {
        if constexpr (!Checked) {
            uint32_t v;
            std::memcpy(&v, code + (r.pc - code_pc), 4);
            r.pc += N;
            if constexpr (N < 4) v &= (1u << (8 * N)) - 1;
            return v;
        }
        const uint32_t at = r.pc & IMAGE_MASK;
        r.pc += N;
        if (at <= IMAGE_SIZE - 4) [[likely]] {
            uint32_t v;
            std::memcpy(&v, image + at, 4);
            if constexpr (N < 4) v &= (1u << (8 * N)) - 1;
            return v;
        }
        uint32_t v = 0;
        for (unsigned i = 0; i < N; ++i) v |= uint32_t(image[(at + i) & IMAGE_MASK]) << (8 * i);
        return v;
    }
    template <bool Checked> ORV_INLINE uint32_t fetch_u16() { return fetch_le<2, Checked>(); }
    template <bool Checked> ORV_INLINE uint32_t fetch_s16() {
        return static_cast<uint32_t>(
            static_cast<int32_t>(static_cast<int16_t>(fetch_le<2, Checked>())));
    }
    template <bool Checked> ORV_INLINE uint32_t fetch_u24() { return fetch_le<3, Checked>(); }
    template <bool Checked> ORV_INLINE uint32_t fetch_u32() { return fetch_le<4, Checked>(); }

    // ---- Machine memory, as machine.h reads and writes it

    ORV_INLINE uint32_t read8(uint16_t address) {
        write_held();
        return memory[address];
    }
    ORV_INLINE uint32_t read16(uint16_t address) {
        write_held();
        if (address <= MEMORY_SIZE - 2) [[likely]] {
            uint16_t v;
            std::memcpy(&v, memory + address, 2);
            return v;
        }
        return memory[address] | uint32_t(memory[uint16_t(address + 1)]) << 8;
    }
    ORV_INLINE uint32_t read16_signed(uint16_t address) {
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(read16(address))));
    }
    ORV_INLINE uint32_t read32(uint16_t address) {
        write_held();
        if (address <= MEMORY_SIZE - 4) [[likely]] {
            uint32_t v;
            std::memcpy(&v, memory + address, 4);
            return v;
        }
        uint32_t v = 0;
        for (unsigned i = 0; i < 4; ++i) v |= uint32_t(memory[uint16_t(address + i)]) << (8 * i);
        return v;
    }
    // ---- Held ring slots

    // Writes the slots pushed since the last write-out to the ring.
    ORV_INLINE void write_held() {
        if (!kHolds || dirty == 0) return;
#define ORV_WRITE_SLOT(k)                                                                          \
    if (dirty & (1u << k))                                                                         \
        std::memcpy(memory + STACK_BASE + uint8_t(r.stack_index + 4 * (k - slot)), &value##k, 4);
        ORV_HELD_SLOTS(ORV_WRITE_SLOT)
#undef ORV_WRITE_SLOT
        dirty = 0;
    }
    // Before a write to machine memory: the ring gets the held slots, and pops read it
    // again from here on.
    ORV_INLINE void forget_held() {
        write_held();
        held = 0;
    }
    // At the end of every handler (and after the stack index moved other than by a
    // push or a pop).
    ORV_INLINE void end_handler() {
        forget_held();
        slot = HELD_START;
    }

    ORV_INLINE void write16(uint16_t address, uint32_t value) {
        forget_held();
        if (address <= MEMORY_SIZE - 2) [[likely]] {
            const uint16_t v = static_cast<uint16_t>(value);
            std::memcpy(memory + address, &v, 2);
            return;
        }
        memory[address] = static_cast<uint8_t>(value);
        memory[uint16_t(address + 1)] = static_cast<uint8_t>(value >> 8);
    }
    ORV_INLINE void write32(uint16_t address, uint32_t value) {
        forget_held();
        if (address <= MEMORY_SIZE - 4) [[likely]] {
            std::memcpy(memory + address, &value, 4);
            return;
        }
        for (unsigned i = 0; i < 4; ++i) memory[uint16_t(address + i)] = uint8_t(value >> (8 * i));
    }

    // ---- Evaluation stack and references

    ORV_INLINE void push(uint32_t value) {
        if (kHolds && slot < HELD_COUNT) {
            switch (slot) {
#define ORV_PUSH_SLOT(k)                                                                           \
    case k: value##k = value; break;
                ORV_HELD_SLOTS(ORV_PUSH_SLOT)
#undef ORV_PUSH_SLOT
            }
            held |= 1u << slot;
            dirty |= 1u << slot;
        } else {
            std::memcpy(memory + STACK_BASE + r.stack_index, &value, 4);
        }
        ++slot;
        r.stack_index = static_cast<uint8_t>(r.stack_index + 4);
    }
    ORV_INLINE uint32_t pop() {
        --slot;
        r.stack_index = static_cast<uint8_t>(r.stack_index - 4);
        if (kHolds && slot < HELD_COUNT && (held & (1u << slot))) {
            switch (slot) {
#define ORV_POP_SLOT(k)                                                                            \
    case k: return value##k;
                ORV_HELD_SLOTS(ORV_POP_SLOT)
#undef ORV_POP_SLOT
            }
        }
        uint32_t value;
        std::memcpy(&value, memory + STACK_BASE + r.stack_index, 4);
        return value;
    }
    ORV_INLINE void push_value(uint32_t value) {
        r.a = value;
        push(value);
    }
    ORV_INLINE uint16_t ref_address(uint32_t ref) const {
        uint16_t address = static_cast<uint16_t>(ref);
        if (ref & REF_FRAME_RELATIVE) address = static_cast<uint16_t>(address + r.frame_base);
        return address;
    }
    ORV_INLINE uint32_t read_ref(uint32_t ref) {
        const uint16_t address = ref_address(ref);
        const uint32_t size = (ref >> 16) & 0x7F;
        if (size == REF_SIZE_BYTE) return read8(address);
        if (size == REF_SIZE_WORD) return read16_signed(address);
        return read32(address);
    }
    ORV_INLINE void write_ref(uint32_t ref, uint32_t value) {
        const uint16_t address = ref_address(ref);
        const uint32_t size = (ref >> 16) & 0x7F;
        forget_held();
        if (size == REF_SIZE_BYTE)
            memory[address] = static_cast<uint8_t>(value);
        else if (size == REF_SIZE_WORD)
            write16(address, value);
        else
            write32(address, value);
    }
    ORV_INLINE uint16_t local(uint32_t offset) const {
        return static_cast<uint16_t>(r.frame_base + offset);
    }
    ORV_INLINE uint16_t indexed(uint32_t base) { return static_cast<uint16_t>(base + pop()); }
    template <bool Checked> ORV_INLINE uint16_t local_indexed() {
        const uint32_t offset = fetch_u16<Checked>();
        return static_cast<uint16_t>(r.frame_base + offset + pop());
    }
    template <class F> ORV_INLINE void binary(F f) {
        r.b = pop();
        r.a = pop();
        r.a = f(r.a, r.b);
        push(r.a);
    }
    template <bool Checked, class F> ORV_INLINE void immediate(F f) {
        r.b = fetch_s16<Checked>();
        r.a = pop();
        r.a = f(r.a, r.b);
        push(r.a);
    }
    ORV_INLINE void step_ref(uint32_t delta, bool push_new) {
        r.a = pop();
        const uint32_t ref = r.a;
        const uint32_t old_value = read_ref(ref);
        const uint32_t new_value = old_value + delta;
        write_ref(ref, new_value);
        push_value(push_new ? new_value : old_value);
    }
};

// The system function DropOne, run in place by the batch runner: the top slot popped
// into A.
template <class Holder> ORV_INLINE void drop_one(Core<Holder>& c) { c.r.a = c.pop(); }

using BatchCore = Core<Registers>; // the batch runner's
using StepCore = Core<Machine&>;   // a single step's

using arith::as_signed;
using arith::truth;

// One instruction, its opcode byte already fetched. Unchecked (inside a fused
// sequence, which the decoder fuses only where it does not run past the end of the
// image) its operands are read without the test for the image's last bytes.
template <uint8_t C, bool Checked = true, class Holder> ORV_INLINE void execute(Core<Holder>& c) {
    constexpr Opcode code = static_cast<Opcode>(C);
    using enum Opcode;
    auto& r = c.r;
    if constexpr (code == NOP || code == SPARE_NOP) {
    } else if constexpr (code == PUSH_BYTE) {
        c.push_value(c.template fetch_u8<Checked>());
    } else if constexpr (code == PUSH_WORD) {
        c.push_value(c.template fetch_s16<Checked>());
    } else if constexpr (code == PUSH_DWORD) {
        c.push_value(c.template fetch_u32<Checked>());
    } else if constexpr (code == LOAD_BYTE) {
        c.push_value(c.read8(uint16_t(c.template fetch_u16<Checked>())));
    } else if constexpr (code == LOAD_WORD) {
        c.push_value(c.read16_signed(uint16_t(c.template fetch_u16<Checked>())));
    } else if constexpr (code == LOAD_DWORD) {
        c.push_value(c.read32(uint16_t(c.template fetch_u16<Checked>())));
    } else if constexpr (code == LOAD_BYTE_IDX) {
        c.push_value(c.read8(c.indexed(c.template fetch_u16<Checked>())));
    } else if constexpr (code == LOAD_WORD_IDX) {
        c.push_value(c.read16_signed(c.indexed(c.template fetch_u16<Checked>())));
    } else if constexpr (code == LOAD_DWORD_IDX) {
        c.push_value(c.read32(c.indexed(c.template fetch_u16<Checked>())));
    } else if constexpr (code == REF_BYTE_IDX) {
        c.push_value((REF_SIZE_BYTE << 16) | c.indexed(c.template fetch_u16<Checked>()));
    } else if constexpr (code == REF_WORD_IDX) {
        c.push_value((REF_SIZE_WORD << 16) | c.indexed(c.template fetch_u16<Checked>()));
    } else if constexpr (code == REF_DWORD_IDX) {
        c.push_value((REF_SIZE_DWORD << 16) | c.indexed(c.template fetch_u16<Checked>()));
    } else if constexpr (code == LOAD_LOCAL_BYTE) {
        c.push_value(c.read8(c.local(c.template fetch_u16<Checked>())));
    } else if constexpr (code == LOAD_LOCAL_WORD) {
        c.push_value(c.read16_signed(c.local(c.template fetch_u16<Checked>())));
    } else if constexpr (code == LOAD_LOCAL_DWORD) {
        c.push_value(c.read32(c.local(c.template fetch_u16<Checked>())));
    } else if constexpr (code == LOAD_LOCAL_BYTE_IDX) {
        c.push_value(c.read8(c.template local_indexed<Checked>()));
    } else if constexpr (code == LOAD_LOCAL_WORD_IDX) {
        c.push_value(c.read16_signed(c.template local_indexed<Checked>()));
    } else if constexpr (code == LOAD_LOCAL_DWORD_IDX) {
        c.push_value(c.read32(c.template local_indexed<Checked>()));
    } else if constexpr (code == REF_LOCAL_BYTE_IDX) {
        c.push_value((REF_SIZE_BYTE << 16) | c.template local_indexed<Checked>());
    } else if constexpr (code == REF_LOCAL_WORD_IDX) {
        c.push_value((REF_SIZE_WORD << 16) | c.template local_indexed<Checked>());
    } else if constexpr (code == REF_LOCAL_DWORD_IDX) {
        c.push_value((REF_SIZE_DWORD << 16) | c.template local_indexed<Checked>());
    } else if constexpr (code == ADDR_IDX) {
        c.push_value(c.indexed(c.template fetch_u16<Checked>()));
    } else if constexpr (code == ADDR_LOCAL_IDX) {
        c.push_value(c.template local_indexed<Checked>());
    } else if constexpr (code == ADDR_LOCAL) {
        c.push_value(c.local(c.template fetch_u16<Checked>()));
    } else if constexpr (code == PUSH_TEXT_BUFFER) {
        c.push_value(TEXT_BUFFER);
    } else if constexpr (code == PUSH_SCREEN_MEMORY) {
        c.push_value(SCREEN_MEMORY);
    } else if constexpr (code == PUSH_GRAPHICS_BUFFER) {
        c.push_value(GRAPHICS_BUFFER);
    } else if constexpr (code == PRE_INC) {
        c.step_ref(1, true);
    } else if constexpr (code == PRE_DEC) {
        c.step_ref(0xFFFFFFFFu, true);
    } else if constexpr (code == POST_INC) {
        c.step_ref(1, false);
    } else if constexpr (code == POST_DEC) {
        c.step_ref(0xFFFFFFFFu, false);
    } else if constexpr (code == STORE) {
        r.b = c.pop();
        r.a = c.pop();
        c.write_ref(r.a, r.b);
        c.push_value(r.b);
    } else if constexpr (code == LOAD_BYTE_AT) {
        c.push_value(c.read8(uint16_t(c.pop())));
    } else if constexpr (code == MAKE_BYTE_REF) {
        c.push_value((REF_SIZE_BYTE << 16) | (c.pop() & 0xFFFF));
    } else if constexpr (code == SET_STRING_KEY) {
        c.m.string_key = static_cast<uint8_t>(c.template fetch_u8<Checked>());
    } else if constexpr (code == ADD) {
        c.binary([](uint32_t a, uint32_t b) { return a + b; });
    } else if constexpr (code == SUB) {
        c.binary([](uint32_t a, uint32_t b) { return a - b; });
    } else if constexpr (code == AND) {
        c.binary([](uint32_t a, uint32_t b) { return a & b; });
    } else if constexpr (code == OR) {
        c.binary([](uint32_t a, uint32_t b) { return a | b; });
    } else if constexpr (code == XOR) {
        c.binary([](uint32_t a, uint32_t b) { return a ^ b; });
    } else if constexpr (code == LOGIC_AND) {
        c.binary([](uint32_t a, uint32_t b) { return truth(a != 0 && b != 0); });
    } else if constexpr (code == LOGIC_OR) {
        c.binary([](uint32_t a, uint32_t b) { return truth(a != 0 || b != 0); });
    } else if constexpr (code == MUL) {
        c.binary([](uint32_t a, uint32_t b) { return a * b; });
    } else if constexpr (code == DIV) {
        c.binary(arith::divide);
    } else if constexpr (code == MOD) {
        c.binary(arith::remainder);
    } else if constexpr (code == SHL) {
        c.binary(arith::shift_left);
    } else if constexpr (code == SHR) {
        c.binary(arith::shift_right);
    } else if constexpr (code == EQ) {
        c.binary([](uint32_t a, uint32_t b) { return truth(a == b); });
    } else if constexpr (code == NE) {
        c.binary([](uint32_t a, uint32_t b) { return truth(a != b); });
    } else if constexpr (code == LE) {
        c.binary([](uint32_t a, uint32_t b) { return truth(as_signed(a) <= as_signed(b)); });
    } else if constexpr (code == GE) {
        c.binary([](uint32_t a, uint32_t b) { return truth(as_signed(a) >= as_signed(b)); });
    } else if constexpr (code == GT) {
        c.binary([](uint32_t a, uint32_t b) { return truth(as_signed(a) > as_signed(b)); });
    } else if constexpr (code == LT) {
        c.binary([](uint32_t a, uint32_t b) { return truth(as_signed(a) < as_signed(b)); });
    } else if constexpr (code == ADD_IMM) {
        c.template immediate<Checked>([](uint32_t a, uint32_t b) { return a + b; });
    } else if constexpr (code == SUB_IMM) {
        c.template immediate<Checked>([](uint32_t a, uint32_t b) { return a - b; });
    } else if constexpr (code == MUL_IMM) {
        c.template immediate<Checked>([](uint32_t a, uint32_t b) { return a * b; });
    } else if constexpr (code == DIV_IMM) {
        c.template immediate<Checked>(arith::divide);
    } else if constexpr (code == MOD_IMM) {
        c.template immediate<Checked>(arith::remainder);
    } else if constexpr (code == SHL_IMM) {
        c.template immediate<Checked>(arith::shift_left);
    } else if constexpr (code == SHR_IMM) {
        c.template immediate<Checked>(arith::shift_right);
    } else if constexpr (code == EQ_IMM) {
        c.template immediate<Checked>([](uint32_t a, uint32_t b) { return truth(a == b); });
    } else if constexpr (code == NE_IMM) {
        c.template immediate<Checked>([](uint32_t a, uint32_t b) { return truth(a != b); });
    } else if constexpr (code == GT_IMM) {
        c.template immediate<Checked>(
            [](uint32_t a, uint32_t b) { return truth(as_signed(a) > as_signed(b)); });
    } else if constexpr (code == LT_IMM) {
        c.template immediate<Checked>(
            [](uint32_t a, uint32_t b) { return truth(as_signed(a) < as_signed(b)); });
    } else if constexpr (code == GE_IMM) {
        c.template immediate<Checked>(
            [](uint32_t a, uint32_t b) { return truth(as_signed(a) >= as_signed(b)); });
    } else if constexpr (code == LE_IMM) {
        c.template immediate<Checked>(
            [](uint32_t a, uint32_t b) { return truth(as_signed(a) <= as_signed(b)); });
    } else if constexpr (code == NEG) {
        r.a = 0u - c.pop();
        c.push(r.a);
    } else if constexpr (code == NOT) {
        r.a = ~c.pop();
        c.push(r.a);
    } else if constexpr (code == LOGIC_NOT) {
        r.a = c.pop();
        r.a = truth(r.a == 0);
        c.push(r.a);
    } else if constexpr (code == SET_CONDITION) {
        r.a = c.pop();
        r.condition = r.a;
    } else if constexpr (code == JUMP_IF_ZERO) {
        const uint32_t target = c.template fetch_u24<Checked>();
        if (r.condition == 0) r.pc = target;
    } else if constexpr (code == JUMP_IF_NONZERO) {
        const uint32_t target = c.template fetch_u24<Checked>();
        if (r.condition != 0) r.pc = target;
    } else if constexpr (code == JUMP) {
        r.pc = c.template fetch_u24<Checked>();
    } else if constexpr (code == SET_FRAME_TOP) {
        r.frame_top = static_cast<uint16_t>(c.template fetch_u16<Checked>());
    } else if constexpr (code == CALL) {
        const uint32_t target = c.template fetch_u24<Checked>();
        const uint32_t back = r.pc;
        c.forget_held();
        if (r.frame_top <= MEMORY_SIZE - 3) [[likely]] {
            for (unsigned i = 0; i < 3; ++i)
                c.memory[r.frame_top + i] = static_cast<uint8_t>(back >> (8 * i));
        } else {
            for (unsigned i = 0; i < 3; ++i)
                c.memory[uint16_t(r.frame_top + i)] = static_cast<uint8_t>(back >> (8 * i));
        }
        r.pc = target;
        if constexpr (!Checked) c.enter_code();
    } else if constexpr (code == ENTER) {
        c.write16(static_cast<uint16_t>(r.frame_top + 3), r.frame_base);
        c.end_handler(); // the stack index moves below
        r.frame_base = r.frame_top;
        const uint32_t size = c.template fetch_u16<Checked>();
        r.frame_top = static_cast<uint16_t>(r.frame_base + size);
        const uint32_t count = c.template fetch_u8<Checked>();
        if (count != 0) {
            r.stack_index = static_cast<uint8_t>(r.stack_index - 4 * count);
            uint8_t from = static_cast<uint8_t>(r.stack_index);
            uint16_t to = static_cast<uint16_t>(r.frame_base + 5);
            const uint32_t bytes = 4 * count;
            // A dword at a time when neither side wraps and the frame lies clear of
            // the stack (else byte by byte, as the copy is defined, overlap and all).
            // Calls pass few arguments: a loop of word moves beats a call to memcpy,
            // which WebAssembly makes for any length not known at compile time.
            const uint32_t source = STACK_BASE + from;
            if (from + bytes <= 256 && to + bytes <= MEMORY_SIZE &&
                (to + bytes <= source || to >= source + bytes)) [[likely]] {
                for (uint32_t i = 0; i < bytes; i += 4)
                    std::memcpy(c.memory + to + i, c.memory + source + i, 4);
            } else {
                for (uint32_t i = 0; i < bytes; ++i) c.memory[to++] = c.memory[STACK_BASE + from++];
            }
        }
    } else if constexpr (code == RETURN) {
        c.write_held(); // the frame is read below
        r.frame_top = r.frame_base;
        const uint16_t base = r.frame_base;
        if (base <= MEMORY_SIZE - 4) [[likely]] {
            r.pc = c.read32(base) & 0xFFFFFF;
        } else {
            r.pc = c.memory[base] | uint32_t(c.memory[uint16_t(base + 1)]) << 8 |
                   uint32_t(c.memory[uint16_t(base + 2)]) << 16;
        }
        r.frame_base = static_cast<uint16_t>(c.read16(static_cast<uint16_t>(base + 3)));
        Machine& m = c.m;
        if (m.function_mark_count > 0) m.function_id = m.function_marks[--m.function_mark_count];
    } else if constexpr (code == FUNCTION_MARK) {
        const uint32_t id = c.template fetch_u24<Checked>();
        Machine& m = c.m;
        if (m.function_mark_count < FUNCTION_MARKS_MAX)
            m.function_marks[m.function_mark_count++] = m.function_id;
        m.function_id = id;
    }
}

} // namespace exec

// One instruction on the record, its opcode byte already fetched: the single step's
// handler.
template <uint8_t C> void run_instruction(Machine& m) {
    exec::StepCore c{m, m.memory.data(), m.image.data(), m};
    exec::execute<C>(c);
}

} // namespace orv
