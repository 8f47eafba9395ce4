// Forming blocks: the instructions from a block's first offset up to the end of the run.
#include "vm/blocks.h"

#include <algorithm>

#include "vm/fused.h"
#include "vm/instructions.h"
#include "vm/machine.h"

namespace orv {

namespace {

// Whether a kind may stand inside a block: single instructions (DropOne the only
// system function, which the caller tests), and after the first, the sequences of two
// that the decoder finds wherever code computes and stores (STORE and DropOne, two
// loads, a test and its jump, a value and its return), which cost little more as two
// instructions of a block than as a kind between blocks. Where one of them begins, it
// keeps its kind; so do all longer sequences.
bool joins_block(uint8_t kind, bool first) {
    if (kind == KIND_SYSTEM_FUNCTION) return true;
    if (kind >= KIND_FIRST_OPCODE && kind < KIND_FIRST_FUSED) return true;
    if (first || kind < KIND_FIRST_FUSED || kind >= KIND_FIRST_PLAIN) return false;
    const FusedPattern& p = kFusedPatterns[kind - KIND_FIRST_FUSED];
    return p.steps <= 2 && p.steps == p.length; // no call with its ENTER
}

} // namespace

bool form_block(Machine& m, uint32_t pc, uint8_t kind) {
    // As many instructions as the room left holds, with BLOCK_END (two bytes each).
    const unsigned room = (BLOCK_BYTES_LIMIT - unsigned(m.blocks.size())) / 2;
    if (!joins_block(kind, true) || room < 3) return false;
    const unsigned longest = std::min(BLOCK_LONGEST, room - 1);
    uint8_t elements[BLOCK_LONGEST];
    uint32_t offsets[BLOCK_LONGEST]; // of the instructions, unmasked
    bool single[BLOCK_LONGEST];      // whether the instruction's own kind is single
    unsigned count = 0;
    bool ended = false;
    const uint32_t start = pc & IMAGE_MASK;
    uint32_t at = pc;
    while (count < longest) {
        if (count > 0) {
            // A block that starts here already: this one ends and the runner goes on
            // into it. Else the kind decoded here, or that would be.
            kind = m.decoded[at & IMAGE_MASK];
            if (kind == KIND_BLOCK) break;
            if (kind == KIND_UNDECODED) kind = decode_kind(m, at);
            if (!joins_block(kind, false)) break;
        }
        const uint8_t code = m.image[at & IMAGE_MASK];
        uint8_t element;
        uint32_t bytes = 1;
        if (code & 0x80) {
            if (code != SYSTEM_FUNCTION_DROP_ONE) break;
            element = BLOCK_DROP_ONE;
        } else {
            if (code >= OPCODE_COUNT || !runs_on_registers(code)) break;
            element = code;
            bytes += fixed_operand_bytes(kOpcodeInfo[code].format);
        }
        // Operands are fetched without the end-of-image test.
        if (start + (at - pc) + bytes + 4 > IMAGE_SIZE) break;
        elements[count] = element;
        offsets[count] = at;
        single[count] = joins_block(kind, true);
        ++count;
        at += bytes;
        if (element != BLOCK_DROP_ONE && ends_block(element)) {
            ended = true;
            break;
        }
    }
    if (count < 2) return false;
    if (m.blocks.empty()) m.blocks.reserve(BLOCK_BYTES_LIMIT);
    const size_t first = m.blocks.size();
    for (unsigned i = 0; i < count; ++i) {
        m.blocks.push_back(static_cast<uint8_t>(count - i));
        m.blocks.push_back(elements[i]);
    }
    if (!ended) m.blocks.insert(m.blocks.end(), {0, BLOCK_END});
    m.block_at[start] = static_cast<uint16_t>(first);
    // Its instructions after the first, where their own kind is single and not yet
    // decoded, start the rest of it: code entered there later (a jump, or the next
    // batch after a budget that ended inside the block) runs the same list.
    for (unsigned i = 1; i + 1 < count; ++i) {
        const uint32_t offset = offsets[i] & IMAGE_MASK;
        if (!single[i] || m.decoded[offset] != KIND_UNDECODED) continue;
        m.decoded[offset] = KIND_BLOCK;
        m.block_at[offset] = static_cast<uint16_t>(first + 2 * i);
        m.decoded_low = std::min(m.decoded_low, offset);
        m.decoded_high = std::max(m.decoded_high, offset);
    }
    return true;
}

} // namespace orv
