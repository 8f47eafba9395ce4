// Byte-level helpers shared by the string, memory-block and formatting functions.
// Every address steps modulo 0x10000, and every scan or copy stops after
// MEMORY_SCAN_LIMIT bytes, so no argument can keep one instruction running forever.
#pragma once

#include <cstdint>

#include "vm/machine.h"

namespace orv {

// Number of bytes before the first zero byte at address, or MEMORY_SCAN_LIMIT when
// there is no zero byte anywhere in memory.
uint32_t string_length(const Machine& m, uint16_t address);

// Copies count bytes in ascending order as groups of four, each group read whole
// before it is written, then the last one to three bytes one at a time.
void copy_in_groups(Machine& m, uint16_t destination, uint16_t source, uint32_t count);

// The count bytes (at most MEMORY_SIZE) at address, continuing at 0x0000 past 0xFFFF,
// into out; and back from in.
void read_block(const Machine& m, uint16_t address, uint32_t count, uint8_t* out);
void write_block(Machine& m, uint16_t address, uint32_t count, const uint8_t* in);

} // namespace orv
