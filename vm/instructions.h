// The instruction handlers, one per assigned opcode, named by mnemonic. They are
// inline so that the step's dispatch compiles them into one jump table.
//
// Conventions: operands come from the code stream in the order they stand; stack
// operands through the primitives of machine.h; every address sum wraps at 16 bits
// through uint16_t; arithmetic wraps at 32 bits on uint32_t.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "vm/debugger.h"
#include "vm/fetch.h"
#include "vm/machine.h"

namespace orv {

void end_program(Machine& m);

namespace op {

inline int32_t as_signed(uint32_t v) { return static_cast<int32_t>(v); }

// Every result goes through work register A, so after an instruction that pushes,
// A holds the value it pushed.
inline void push_value(Machine& m, uint32_t v) {
    m.a = v;
    push_a(m);
}
inline uint32_t truth(bool v) { return v ? 0xFFFFFFFFu : 0u; }
inline uint16_t local(const Machine& m, uint32_t offset) {
    return static_cast<uint16_t>(m.frame_base + offset);
}

// Signed division that never faults. By zero: quotient -1, remainder the dividend
// (so that A = q * B + r still holds). INT32_MIN / -1: quotient INT32_MIN, remainder
// 0, the wrapped result of the exact quotient.
inline uint32_t divide(uint32_t a, uint32_t b) {
    const int32_t x = as_signed(a), y = as_signed(b);
    if (y == 0) return 0xFFFFFFFFu;
    if (y == -1) return 0u - a;
    return static_cast<uint32_t>(x / y);
}
inline uint32_t remainder(uint32_t a, uint32_t b) {
    const int32_t x = as_signed(a), y = as_signed(b);
    if (y == 0) return a;
    if (y == -1) return 0;
    return static_cast<uint32_t>(x % y);
}
inline uint32_t shift_left(uint32_t a, uint32_t b) { return a << (b & 31); }
inline uint32_t shift_right(uint32_t a, uint32_t b) {
    return static_cast<uint32_t>(as_signed(a) >> (b & 31));
}

// ---- Constants

inline void NOP(Machine&) {}
inline void SPARE_NOP(Machine&) {}
inline void PUSH_BYTE(Machine& m) { push_value(m, fetch_u8(m)); }
inline void PUSH_WORD(Machine& m) { push_value(m, fetch_s16(m)); }
inline void PUSH_DWORD(Machine& m) { push_value(m, fetch_u32(m)); }

// ---- Global loads, plain and indexed (the index is a byte offset, low 16 bits)

inline void LOAD_BYTE(Machine& m) { push_value(m, read8(m, uint16_t(fetch_u16(m)))); }
inline void LOAD_WORD(Machine& m) { push_value(m, read16_signed(m, uint16_t(fetch_u16(m)))); }
inline void LOAD_DWORD(Machine& m) { push_value(m, read32(m, uint16_t(fetch_u16(m)))); }

inline uint16_t indexed(Machine& m, uint32_t base) { return static_cast<uint16_t>(base + pop(m)); }

inline void LOAD_BYTE_IDX(Machine& m) { push_value(m, read8(m, indexed(m, fetch_u16(m)))); }
inline void LOAD_WORD_IDX(Machine& m) { push_value(m, read16_signed(m, indexed(m, fetch_u16(m)))); }
inline void LOAD_DWORD_IDX(Machine& m) { push_value(m, read32(m, indexed(m, fetch_u16(m)))); }

inline void REF_BYTE_IDX(Machine& m) {
    push_value(m, (REF_SIZE_BYTE << 16) | indexed(m, fetch_u16(m)));
}
inline void REF_WORD_IDX(Machine& m) {
    push_value(m, (REF_SIZE_WORD << 16) | indexed(m, fetch_u16(m)));
}
inline void REF_DWORD_IDX(Machine& m) {
    push_value(m, (REF_SIZE_DWORD << 16) | indexed(m, fetch_u16(m)));
}

// ---- Local loads: relative to frame_base

inline void LOAD_LOCAL_BYTE(Machine& m) { push_value(m, read8(m, local(m, fetch_u16(m)))); }
inline void LOAD_LOCAL_WORD(Machine& m) { push_value(m, read16_signed(m, local(m, fetch_u16(m)))); }
inline void LOAD_LOCAL_DWORD(Machine& m) { push_value(m, read32(m, local(m, fetch_u16(m)))); }

inline uint16_t local_indexed(Machine& m) {
    const uint32_t offset = fetch_u16(m);
    return static_cast<uint16_t>(m.frame_base + offset + pop(m));
}

inline void LOAD_LOCAL_BYTE_IDX(Machine& m) { push_value(m, read8(m, local_indexed(m))); }
inline void LOAD_LOCAL_WORD_IDX(Machine& m) { push_value(m, read16_signed(m, local_indexed(m))); }
inline void LOAD_LOCAL_DWORD_IDX(Machine& m) { push_value(m, read32(m, local_indexed(m))); }
inline void REF_LOCAL_BYTE_IDX(Machine& m) {
    push_value(m, (REF_SIZE_BYTE << 16) | local_indexed(m));
}
inline void REF_LOCAL_WORD_IDX(Machine& m) {
    push_value(m, (REF_SIZE_WORD << 16) | local_indexed(m));
}
inline void REF_LOCAL_DWORD_IDX(Machine& m) {
    push_value(m, (REF_SIZE_DWORD << 16) | local_indexed(m));
}

// ---- Plain addresses

inline void ADDR_IDX(Machine& m) { push_value(m, indexed(m, fetch_u16(m))); }
inline void ADDR_LOCAL_IDX(Machine& m) { push_value(m, local_indexed(m)); }
inline void ADDR_LOCAL(Machine& m) { push_value(m, local(m, fetch_u16(m))); }
inline void PUSH_TEXT_BUFFER(Machine& m) { push_value(m, TEXT_BUFFER); }
inline void PUSH_SCREEN_MEMORY(Machine& m) { push_value(m, SCREEN_MEMORY); }
inline void PUSH_GRAPHICS_BUFFER(Machine& m) { push_value(m, GRAPHICS_BUFFER); }

// ---- Through typed references

inline void step_ref(Machine& m, uint32_t delta, bool push_new) {
    pop_a(m);
    const uint32_t ref = m.a;
    const uint32_t old_value = read_ref(m, ref);
    const uint32_t new_value = old_value + delta;
    write_ref(m, ref, new_value);
    push_value(m, push_new ? new_value : old_value);
}
inline void PRE_INC(Machine& m) { step_ref(m, 1, true); }
inline void PRE_DEC(Machine& m) { step_ref(m, 0xFFFFFFFFu, true); }
inline void POST_INC(Machine& m) { step_ref(m, 1, false); }
inline void POST_DEC(Machine& m) { step_ref(m, 0xFFFFFFFFu, false); }

// The reference is pushed first, the value last; the whole value is pushed back.
inline void STORE(Machine& m) {
    pop_operands(m); // B := the value, A := the reference
    write_ref(m, m.a, m.b);
    push_value(m, m.b);
}
inline void LOAD_BYTE_AT(Machine& m) { push_value(m, read8(m, uint16_t(pop(m)))); }
inline void MAKE_BYTE_REF(Machine& m) { push_value(m, (REF_SIZE_BYTE << 16) | (pop(m) & 0xFFFF)); }

// ---- String constants and initial data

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

inline void SET_STRING_KEY(Machine& m) { m.string_key = fetch_u8(m); }

// ---- Arithmetic and logic (A pushed first, B pushed last)

#define ORV_BINARY(name, expression)                                                               \
    inline void name(Machine& m) {                                                                 \
        pop_operands(m);                                                                           \
        const uint32_t a = m.a, b = m.b;                                                           \
        m.a = (expression);                                                                        \
        push_a(m);                                                                                 \
    }
#define ORV_IMMEDIATE(name, expression)                                                            \
    inline void name(Machine& m) {                                                                 \
        m.b = fetch_s16(m);                                                                        \
        pop_a(m);                                                                                  \
        const uint32_t a = m.a, b = m.b;                                                           \
        m.a = (expression);                                                                        \
        push_a(m);                                                                                 \
    }

ORV_BINARY(ADD, a + b)
ORV_BINARY(SUB, a - b)
ORV_BINARY(AND, a& b)
ORV_BINARY(OR, a | b)
ORV_BINARY(XOR, a ^ b)
ORV_BINARY(LOGIC_AND, truth(a != 0 && b != 0))
ORV_BINARY(LOGIC_OR, truth(a != 0 || b != 0))
ORV_BINARY(MUL, a* b)
ORV_BINARY(DIV, divide(a, b))
ORV_BINARY(MOD, remainder(a, b))
ORV_BINARY(SHL, shift_left(a, b))
ORV_BINARY(SHR, shift_right(a, b))
ORV_BINARY(EQ, truth(a == b))
ORV_BINARY(NE, truth(a != b))
ORV_BINARY(LE, truth(as_signed(a) <= as_signed(b)))
ORV_BINARY(GE, truth(as_signed(a) >= as_signed(b)))
ORV_BINARY(GT, truth(as_signed(a) > as_signed(b)))
ORV_BINARY(LT, truth(as_signed(a) < as_signed(b)))

ORV_IMMEDIATE(ADD_IMM, a + b)
ORV_IMMEDIATE(SUB_IMM, a - b)
ORV_IMMEDIATE(MUL_IMM, a* b)
ORV_IMMEDIATE(DIV_IMM, divide(a, b))
ORV_IMMEDIATE(MOD_IMM, remainder(a, b))
ORV_IMMEDIATE(SHL_IMM, shift_left(a, b))
ORV_IMMEDIATE(SHR_IMM, shift_right(a, b))
ORV_IMMEDIATE(EQ_IMM, truth(a == b))
ORV_IMMEDIATE(NE_IMM, truth(a != b))
ORV_IMMEDIATE(GT_IMM, truth(as_signed(a) > as_signed(b)))
ORV_IMMEDIATE(LT_IMM, truth(as_signed(a) < as_signed(b)))
ORV_IMMEDIATE(GE_IMM, truth(as_signed(a) >= as_signed(b)))
ORV_IMMEDIATE(LE_IMM, truth(as_signed(a) <= as_signed(b)))

#undef ORV_BINARY
#undef ORV_IMMEDIATE

inline void NEG(Machine& m) {
    pop_a(m);
    m.a = 0u - m.a;
    push_a(m);
}
inline void NOT(Machine& m) {
    pop_a(m);
    m.a = ~m.a;
    push_a(m);
}
inline void LOGIC_NOT(Machine& m) {
    pop_a(m);
    m.a = truth(m.a == 0);
    push_a(m);
}

// ---- Control flow

inline void SET_CONDITION(Machine& m) {
    pop_a(m);
    m.condition = m.a;
}
inline void JUMP_IF_ZERO(Machine& m) {
    const uint32_t target = fetch_u24(m);
    if (m.condition == 0) m.pc = target;
}
inline void JUMP_IF_NONZERO(Machine& m) {
    const uint32_t target = fetch_u24(m);
    if (m.condition != 0) m.pc = target;
}
inline void JUMP(Machine& m) { m.pc = fetch_u24(m); }
inline void SET_FRAME_TOP(Machine& m) { m.frame_top = static_cast<uint16_t>(fetch_u16(m)); }

// Leaves the return address (three bytes) at frame_top; the ENTER at the target
// completes the frame.
inline void CALL(Machine& m) {
    const uint32_t target = fetch_u24(m);
    const uint32_t back = m.pc;
    for (unsigned i = 0; i < 3; ++i)
        m.memory[uint16_t(m.frame_top + i)] = static_cast<uint8_t>(back >> (8 * i));
    m.pc = target;
}

inline void ENTER(Machine& m) {
    write16(m, static_cast<uint16_t>(m.frame_top + 3), m.frame_base);
    m.frame_base = m.frame_top;
    const uint32_t size = fetch_u16(m);
    m.frame_top = static_cast<uint16_t>(m.frame_base + size);
    const uint32_t count = fetch_u8(m);
    if (count == 0) return;
    m.stack_index = static_cast<uint8_t>(m.stack_index - 4 * count);
    uint8_t from = m.stack_index;
    uint16_t to = static_cast<uint16_t>(m.frame_base + 5);
    for (uint32_t i = 0; i < 4 * count; ++i) m.memory[to++] = m.memory[STACK_BASE + from++];
}

inline void RETURN(Machine& m) {
    m.frame_top = m.frame_base;
    const uint16_t base = m.frame_base;
    m.pc = m.memory[base] | uint32_t(m.memory[uint16_t(base + 1)]) << 8 |
           uint32_t(m.memory[uint16_t(base + 2)]) << 16;
    m.frame_base = read16(m, static_cast<uint16_t>(base + 3));
    if (m.function_mark_count > 0) m.function_id = m.function_marks[--m.function_mark_count];
}

inline void EXIT(Machine& m) { end_program(m); }

// ---- Debugger markers

inline void LINE_MARK(Machine& m) { line_mark(m, fetch_u24(m)); }

// Saves the current id and enters F. With FUNCTION_MARKS_MAX ids already saved the
// id is not saved (nothing is written past the stack); the matching RETURN then
// restores the id saved before it.
inline void FUNCTION_MARK(Machine& m) {
    const uint32_t id = fetch_u24(m);
    if (m.function_mark_count < FUNCTION_MARKS_MAX)
        m.function_marks[m.function_mark_count++] = m.function_id;
    m.function_id = id;
}

} // namespace op
} // namespace orv
