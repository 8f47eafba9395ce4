// Decoding the kind that starts at an image offset: the longest fused sequence whose
// instructions stand there, else the single instruction or system function.
#include "vm/fused.h"

#include <algorithm>

#include "vm/debug_hooks.h"
#include "vm/machine.h"

namespace orv {

namespace {

uint8_t code_at(const Machine& m, uint32_t at) { return m.image[at & IMAGE_MASK]; }

uint32_t u24_at(const Machine& m, uint32_t at) {
    return code_at(m, at) | uint32_t(code_at(m, at + 1)) << 8 | uint32_t(code_at(m, at + 2)) << 16;
}

uint8_t single_kind(uint8_t code) {
    if (code == SYSTEM_FUNCTION_DROP_ONE) return KIND_DROP_ONE;
    if (code >= SYSTEM_FUNCTION_FIRST)
        return code <= SYSTEM_FUNCTION_LAST ? KIND_SYSTEM_FUNCTION : KIND_UNASSIGNED;
    if (code >= OPCODE_COUNT) return KIND_UNASSIGNED;
    return static_cast<uint8_t>(KIND_FIRST_OPCODE + code);
}

// The bytes an element of a sequence takes in the code.
uint32_t element_bytes(uint16_t element) {
    if (element == seq::DROP_ONE) return 1;
    if (element == seq::CALL_ENTER) return 4; // the CALL; its ENTER stands at the target
    return 1 + fixed_operand_bytes(kOpcodeInfo[element].format);
}

// Whether the pattern's instructions stand one after the other from pc, with no
// breakpoint on any of them but the first.
bool matches(const Machine& m, uint32_t pc, const FusedPattern& p, const DebugHooks* breaks) {
    uint32_t at = pc;
    for (unsigned i = 0; i < p.length; ++i) {
        const uint16_t element = p.elements[i];
        const uint8_t code = code_at(m, at);
        if (breaks && i > 0 && breaks->is_breakpoint(at)) return false;
        if (element == seq::CALL_ENTER) {
            const uint32_t target = u24_at(m, at + 1);
            if (code != seq::CALL || code_at(m, target) != seq::ENTER) return false;
            if ((target & IMAGE_MASK) + 8 > IMAGE_SIZE) return false;
            if (breaks && breaks->is_breakpoint(target)) return false;
        } else if (code != element) {
            return false;
        }
        at += element_bytes(element);
    }
    // A fused sequence reads its operands without testing for the end of the image.
    return (pc & IMAGE_MASK) + (at - pc) + 4 <= IMAGE_SIZE;
}

// Whether the four bytes at a constant address lie below 0xFFFD and clear of every
// byte that a push can write.
bool plain_address(uint32_t address) {
    return address <= MEMORY_SIZE - 4 &&
           (address + 4 <= STACK_BASE || address >= STACK_BASE + 256 + 3);
}

// Whether the sequence at pc (which matches pattern p) can run plain: its first
// instruction pushes an absolute dword reference (unless it stores through a byte
// element) and every constant address it names is plain.
bool plain_at(const Machine& m, uint32_t pc, const FusedPattern& p) {
    const uint32_t ref = u24_at(m, pc + 1) | uint32_t(code_at(m, pc + 4)) << 24;
    if (!stores_byte_element(p) &&
        (((ref >> 16) & 0xFF) != REF_SIZE_DWORD || !plain_address(uint16_t(ref))))
        return false;
    uint32_t at = pc;
    for (unsigned i = 0; i < p.length; ++i) {
        const uint16_t element = p.elements[i];
        if (element == seq::LOAD_DWORD && !plain_address(uint16_t(u24_at(m, at + 1)))) return false;
        at += element_bytes(element);
    }
    return true;
}

} // namespace

uint8_t decode_kind(const Machine& m, uint32_t pc) {
    const DebugHooks* hooks = m.debug_hooks;
    const DebugHooks* breaks = hooks && hooks->breakpoint_count > 0 ? hooks : nullptr;
    if (breaks && breaks->is_breakpoint(pc)) return KIND_BREAKPOINT;
    uint8_t kind = single_kind(code_at(m, pc));
    if (hooks && !hooks->watches.empty()) return kind;
    unsigned covered = 1;
    for (unsigned k = 0; k < kFusedPatterns.size(); ++k) {
        const FusedPattern& p = kFusedPatterns[k];
        if (p.steps > covered && matches(m, pc, p, breaks)) {
            kind = static_cast<uint8_t>(KIND_FIRST_FUSED + k);
            covered = p.steps;
        }
    }
    for (unsigned j = 0; j < kPlainPatterns.size(); ++j) {
        if (kind == KIND_FIRST_FUSED + kPlainPatterns[j] &&
            plain_at(m, pc, kFusedPatterns[kPlainPatterns[j]]))
            return static_cast<uint8_t>(KIND_FIRST_PLAIN + j);
    }
    return kind;
}

void forget_decoded(Machine& m) {
    if (m.decoded_low <= m.decoded_high)
        std::fill(m.decoded.begin() + m.decoded_low, m.decoded.begin() + m.decoded_high + 1,
                  KIND_UNDECODED);
    m.decoded_low = IMAGE_SIZE;
    m.decoded_high = 0;
}

size_t decoded_code_bytes(const Machine& m) { return sizeof(m.decoded); }

} // namespace orv
