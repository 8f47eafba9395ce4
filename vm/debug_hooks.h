// What a debug session asks of the interpreter: code offsets where a batch of steps
// stops before it executes the instruction there (breakpoints), and byte ranges of
// memory whose change ends a batch right after the instruction that changed them
// (watchpoints). With no hooks attached, or none set, the batch runner runs exactly as
// without a debugger; the session changes the hooks only between batches and then
// forgets the decoded code (forget_decoded), which is decoded again to suit them.
//
// A breakpoint becomes its offset's kind, so the runner tests nothing for it; fused
// sequences are not formed across a breakpoint. While any watchpoint is set, code is
// decoded one instruction per kind and every instruction is followed by a comparison
// of the watched bytes with their last values. A single step (step()) ignores both.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/memory_map.h"

namespace orv {

struct Watch {
    uint16_t address = 0;
    std::vector<uint8_t> value;    // the bytes as last seen (length >= 1, wraps at 0xFFFF)
    std::vector<uint8_t> previous; // before the change that last stopped a batch
};

enum class DebugStop : uint8_t {
    None,
    Breakpoint, // pc is on a breakpoint; the instruction there has not run
    Watch,      // the instruction at writer_pc changed watches[watch_index]
};

struct DebugHooks {
    std::vector<uint8_t> break_bits = std::vector<uint8_t>(IMAGE_SIZE / 8); // a bit per offset
    unsigned breakpoint_count = 0;
    std::vector<Watch> watches;

    // Why the last batch stopped early (set by run_steps; the session clears it).
    DebugStop stop = DebugStop::None;
    uint32_t writer_pc = 0;
    unsigned watch_index = 0;

    bool is_breakpoint(uint32_t offset) const {
        offset &= IMAGE_MASK;
        return (break_bits[offset >> 3] >> (offset & 7)) & 1;
    }
    void set_breakpoint(uint32_t offset, bool on) {
        offset &= IMAGE_MASK;
        const uint8_t bit = uint8_t(1u << (offset & 7));
        if (bool(break_bits[offset >> 3] & bit) == on) return;
        break_bits[offset >> 3] ^= bit;
        breakpoint_count += on ? 1 : unsigned(-1);
    }
};

struct Machine;

// Compares the watched ranges with their last values; at the first that changed, keeps
// its old and new bytes, sets stop to Watch with writer_pc and returns true. The batch
// runner calls it after every instruction while watching; a session that runs a single
// step calls it after the step.
bool watched_change(Machine& m, uint32_t writer_pc);

} // namespace orv
