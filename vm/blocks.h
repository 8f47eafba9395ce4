// Blocks: straight runs of single instructions that the batch runner enters once.
//
// Code that no fused sequence covers (fused.h) would otherwise cost every instruction
// a test of the step budget, a fetch that tests for the end of the image and a lookup
// of the next kind by pc. Where such code begins, the decoder lists the instructions
// up to the end of the run as a block: two bytes each, the number of instructions
// from there to the block's end and the element (the opcode, or BLOCK_DROP_ONE for the
// system function DropOne), then 0 and BLOCK_END. The runner tests the budget once
// for the rest of the block, fetches operands without the end-of-image test (a block
// ends, operands and all, at least 4 bytes before the image does) and goes from one
// instruction to the next along the list. Each instruction runs its ordinary body, so
// registers, memory and the stack ring are exactly as single steps leave them. Code
// entered inside a block later (a jump, or a batch that ended there) runs the rest of
// the same list, so every straight run is decoded about once.
//
// A block ends after a jump, a call or a return (the runner goes on at the new pc),
// and before a breakpoint, a fused sequence of more than two instructions (it keeps
// its own, faster kind), an instruction that reaches beyond the registers (strings,
// initial data, EXIT, LINE_MARK, every system function but DropOne), another block's
// start, and where the image ends. A block holds at most BLOCK_LONGEST instructions.
#pragma once

#include <cstdint>

#include "vm/opcodes.h"

namespace orv {

struct Machine;

// The elements of a block's list besides the opcodes (0x00-0x53): the next two bytes.
inline constexpr uint8_t BLOCK_DROP_ONE = 0x54;
inline constexpr uint8_t BLOCK_END = 0x55;
static_assert(BLOCK_DROP_ONE == OPCODE_COUNT);

// The instructions after which the runner goes on at the pc they leave.
inline constexpr bool ends_block(uint8_t code) {
    return code == uint8_t(Opcode::JUMP) || code == uint8_t(Opcode::JUMP_IF_ZERO) ||
           code == uint8_t(Opcode::JUMP_IF_NONZERO) || code == uint8_t(Opcode::CALL) ||
           code == uint8_t(Opcode::RETURN);
}
inline constexpr unsigned BLOCK_LONGEST = 255; // instructions; the step count is one byte

// The lists of all blocks of a machine stay below this many bytes; once they reach it,
// no further block is formed until the decoded code is forgotten.
inline constexpr uint32_t BLOCK_BYTES_LIMIT = 0xFFFF;

// Forms the block that starts at pc, whose kind the decoder found (decode_kind), when
// that kind may begin one (a single instruction), the block holds at least two
// instructions and there is room: appends its list to the machine's block lists, sets
// m.block_at for pc's offset to where the list begins, marks the offsets of its later
// instructions that are not decoded yet as KIND_BLOCK starting further down the same
// list, and returns true. Never called with watchpoints set.
bool form_block(Machine& m, uint32_t pc, uint8_t kind);

} // namespace orv
