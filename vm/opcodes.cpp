// Mnemonic lookup for the instruction list.
#include "vm/opcodes.h"

namespace orv {

std::optional<uint8_t> find_opcode(std::string_view mnemonic) {
    for (unsigned code = 0; code < OPCODE_COUNT; ++code)
        if (kOpcodeInfo[code].mnemonic == mnemonic) return static_cast<uint8_t>(code);
    return std::nullopt;
}

} // namespace orv
