// The first difference between two machines in what running a program changes: the
// registers, the run state, the debugger's marks and memory. The checks of the batch
// runner against single steps (the fast-path tests, the program fuzz target and the
// WebAssembly lockstep run) compare the two machines with it after every batch. It is
// header-only, so that each of them builds it as it builds the machine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "vm/machine.h"

namespace orv::test {

struct MachineDifference {
    std::string what; // a field's name, or "memory at 0xADDR"
    uint64_t first = 0;
    uint64_t second = 0;
};

inline std::optional<MachineDifference> first_difference(const Machine& first,
                                                         const Machine& second) {
#define ORV_COMPARE_FIELD(field)                                                                   \
    if (first.field != second.field)                                                               \
        return MachineDifference{#field, uint64_t(first.field), uint64_t(second.field)};
    ORV_COMPARE_FIELD(pc)
    ORV_COMPARE_FIELD(a)
    ORV_COMPARE_FIELD(b)
    ORV_COMPARE_FIELD(stack_index)
    ORV_COMPARE_FIELD(frame_base)
    ORV_COMPARE_FIELD(frame_top)
    ORV_COMPARE_FIELD(condition)
    ORV_COMPARE_FIELD(string_pointer)
    ORV_COMPARE_FIELD(string_key)
    ORV_COMPARE_FIELD(running)
    ORV_COMPARE_FIELD(paused)
    ORV_COMPARE_FIELD(waiting_for_key)
    ORV_COMPARE_FIELD(pending_key)
    ORV_COMPARE_FIELD(delay_count)
    ORV_COMPARE_FIELD(function_id)
    ORV_COMPARE_FIELD(function_mark_count)
    ORV_COMPARE_FIELD(last_break_function)
#undef ORV_COMPARE_FIELD
    for (uint32_t at = 0; at < MEMORY_SIZE; ++at) {
        if (first.memory[at] == second.memory[at]) continue;
        char what[24];
        std::snprintf(what, sizeof what, "memory at 0x%04X", unsigned(at));
        return MachineDifference{what, first.memory[at], second.memory[at]};
    }
    return std::nullopt;
}

} // namespace orv::test
