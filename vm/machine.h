// The machine record: memory map, program image, registers, run state and the
// state of the debugger markers, with the memory accessors, the evaluation-stack
// primitives and typed-reference decoding that every instruction and system
// function goes through.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "vm/memory_map.h"
#include "vm/system_library.h"

namespace orv {

class Host;
struct DebugHooks;
struct Machine;

// Takes the steps that the host loops (vm/host_loop.h) would take with run_steps: a
// debug session, which stops the program at its breakpoints and pauses the machine
// (paused set) while its client looks at it.
class StepRunner {
public:
    // Same contract as run_steps; may run fewer steps, none while it holds the program.
    virtual uint64_t run(Machine& m, uint64_t max_steps) = 0;

protected:
    ~StepRunner() = default;
};

inline constexpr unsigned FUNCTION_MARKS_MAX = 1024;

struct Machine {
    std::array<uint8_t, MEMORY_SIZE> memory{};
    // The image and the decoded kinds have no initialiser of their own: the record is
    // zero-initialised where it lives (static storage, or new Machine()), so the
    // pages of the two large arrays are only touched once a program uses them.
    std::array<uint8_t, IMAGE_SIZE> image;

    uint32_t pc = 0; // image offset of the next byte; every fetch masks it into the image
    uint32_t a = 0;  // work register A
    uint32_t b = 0;  // work register B
    uint8_t stack_index = 0;
    uint16_t frame_base = 0;
    uint16_t frame_top = 0;
    uint32_t condition = 0;
    uint16_t string_pointer = 0;
    uint8_t string_key = 0;

    bool running = false;
    bool paused = false;
    bool waiting_for_key = false;
    uint8_t pending_key = 0; // bits 0-6: device key; bit 7: new, not yet taken
    std::array<uint8_t, 256> host_key_state{};
    std::array<uint8_t, 256> previous_host_key_state{}; // before the last refresh; never reset
    uint32_t delay_count = 0;

    // Debugger markers.
    uint32_t function_id = 0;
    std::array<uint32_t, FUNCTION_MARKS_MAX> function_marks{};
    uint32_t function_mark_count = 0;
    int32_t stop_mode = -1;
    uint32_t last_break_function = 0;

    // Loader bookkeeping: whether the image holds a program, and how many of its
    // bytes came from the file.
    bool program_loaded = false;
    uint32_t image_length = 0;

    // Kinds of the pre-decoded code by image offset (vm/fused.h), 0 = not decoded; the
    // offsets decoded lie in decoded_low..decoded_high.
    std::array<uint8_t, IMAGE_SIZE> decoded;
    uint32_t decoded_low = IMAGE_SIZE;
    uint32_t decoded_high = 0;

    // State of the system functions.
    DrawingState drawing;
    TextState text;
    FileState files;
    ClockState clock;

    Host* host = nullptr;
    DebugHooks* debug_hooks = nullptr; // a debug session's breakpoints and watchpoints
    StepRunner* step_runner = nullptr; // set while a debug session takes the host's steps
    const FontTables* fonts = nullptr; // loaded once per process by the host program
};

// ---- Memory accessors: little-endian, unaligned; an access that runs past 0xFFFF
// continues at 0x0000 byte by byte.

inline uint8_t read8(const Machine& m, uint16_t address) { return m.memory[address]; }
inline void write8(Machine& m, uint16_t address, uint8_t value) { m.memory[address] = value; }

inline uint16_t read16(const Machine& m, uint16_t address) {
    if (address <= MEMORY_SIZE - 2) {
        uint16_t v;
        std::memcpy(&v, &m.memory[address], 2);
        return v;
    }
    return static_cast<uint16_t>(m.memory[address] | m.memory[uint16_t(address + 1)] << 8);
}

inline uint32_t read32(const Machine& m, uint16_t address) {
    if (address <= MEMORY_SIZE - 4) {
        uint32_t v;
        std::memcpy(&v, &m.memory[address], 4);
        return v;
    }
    uint32_t v = 0;
    for (unsigned i = 0; i < 4; ++i) v |= uint32_t(m.memory[uint16_t(address + i)]) << (8 * i);
    return v;
}

inline void write16(Machine& m, uint16_t address, uint16_t value) {
    if (address <= MEMORY_SIZE - 2) {
        std::memcpy(&m.memory[address], &value, 2);
        return;
    }
    m.memory[address] = static_cast<uint8_t>(value);
    m.memory[uint16_t(address + 1)] = static_cast<uint8_t>(value >> 8);
}

inline void write32(Machine& m, uint16_t address, uint32_t value) {
    if (address <= MEMORY_SIZE - 4) {
        std::memcpy(&m.memory[address], &value, 4);
        return;
    }
    for (unsigned i = 0; i < 4; ++i) m.memory[uint16_t(address + i)] = uint8_t(value >> (8 * i));
}

// 16-bit read for a signed operand: sign-extended to 32 bits.
inline uint32_t read16_signed(const Machine& m, uint16_t address) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(read16(m, address))));
}

// ---- Evaluation stack: a ring of 64 four-byte slots at STACK_BASE. The index is
// always a multiple of 4, so a slot never straddles the end of the ring.

inline void push(Machine& m, uint32_t value) {
    std::memcpy(&m.memory[STACK_BASE + m.stack_index], &value, 4);
    m.stack_index = static_cast<uint8_t>(m.stack_index + 4);
}

inline uint32_t pop(Machine& m) {
    m.stack_index = static_cast<uint8_t>(m.stack_index - 4);
    uint32_t value;
    std::memcpy(&value, &m.memory[STACK_BASE + m.stack_index], 4);
    return value;
}

inline void pop_a(Machine& m) { m.a = pop(m); }
inline void pop_b(Machine& m) { m.b = pop(m); }
// B := the value pushed last (right operand), then A := the one before (left operand).
inline void pop_operands(Machine& m) {
    m.b = pop(m);
    m.a = pop(m);
}
inline void push_a(Machine& m) { push(m, m.a); }

// System-function arguments: an 8-bit argument is the low byte of its slot, an
// address the low 16 bits.
inline uint8_t pop_u8(Machine& m) { return static_cast<uint8_t>(pop(m)); }
inline uint16_t pop_address(Machine& m) { return static_cast<uint16_t>(pop(m)); }

// ---- Typed references.

struct DecodedRef {
    uint16_t address; // effective address, frame_base already added
    uint32_t size;    // 1, 2, or anything else for 32 bits
};

inline DecodedRef decode_ref(const Machine& m, uint32_t ref) {
    uint16_t address = static_cast<uint16_t>(ref);
    if (ref & REF_FRAME_RELATIVE) address = static_cast<uint16_t>(address + m.frame_base);
    return {address, (ref >> 16) & 0x7F};
}

// Reads through a reference: 8 bits zero-extended, 16 bits sign-extended, else 32.
inline uint32_t read_ref(const Machine& m, uint32_t ref) {
    const DecodedRef r = decode_ref(m, ref);
    if (r.size == REF_SIZE_BYTE) return read8(m, r.address);
    if (r.size == REF_SIZE_WORD) return read16_signed(m, r.address);
    return read32(m, r.address);
}

// Writes the low 8, 16 or all 32 bits of value through a reference.
inline void write_ref(Machine& m, uint32_t ref, uint32_t value) {
    const DecodedRef r = decode_ref(m, ref);
    if (r.size == REF_SIZE_BYTE)
        write8(m, r.address, static_cast<uint8_t>(value));
    else if (r.size == REF_SIZE_WORD)
        write16(m, r.address, static_cast<uint16_t>(value));
    else
        write32(m, r.address, value);
}

// Puts the machine into its start state for a program (pc 16, data area and text
// state cleared, stack and string pool reset, new random seed, files free).
void initialise_machine(Machine& m);

// The process's one machine record.
Machine& the_machine();

} // namespace orv
