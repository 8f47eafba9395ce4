// Names of instructions and system functions as the assembly language spells
// them, taken from the opcode list and the system-function list.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vm/opcodes.h"

namespace orv::assembler {

struct InstructionName {
    uint8_t code = 0;
    bool system_function = false; // a one-byte system function (code 0x80 and up)
    OperandFormat format = OperandFormat::None;
};

// Case-insensitive lookup of a mnemonic or a system-function name. "NoOp" names
// several codes and is not found: those are written as "SYS code".
std::optional<InstructionName> find_instruction(std::string_view name);

// True for a system-function name that several codes carry ("NoOp").
bool names_several_system_functions(std::string_view name);

// Every name find_instruction finds, as the tables spell it: the mnemonics and
// the unique system-function names.
const std::vector<std::string_view>& instruction_names();

// The name the disassembler writes for a system-function code (0x80 and up), or
// an empty view when the code has no unique name.
std::string_view system_function_name(uint8_t code);

} // namespace orv::assembler
