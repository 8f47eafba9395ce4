// The instruction list the code generator builds before it becomes assembly
// text: instructions with numeric or symbolic operands, and labels. Small
// clean-ups (unreachable code, jumps to the next instruction) work on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/opcodes.h"

namespace orv::cc {

struct Instr {
    enum class Kind { Op, System, Label, Comment, Equ } kind = Kind::Op;
    Opcode op = Opcode::NOP;
    int64_t operand = 0;
    int64_t operand2 = 0; // ENTER's argument count
    std::string target;   // a label operand (jumps, calls) or a label's name
    std::string data;     // PUSH_STRING and INIT_DATA: their bytes
    uint8_t code = 0;     // System
};

using Code = std::vector<Instr>;

// Removes code that no jump reaches, jumps to the very next instruction and
// labels no instruction names. Labels in `keep` stay.
void clean_up(Code& code);

// The assembly text of the code, in the syntax of orvasm.
std::string assembly_text(const Code& code);

} // namespace orv::cc
