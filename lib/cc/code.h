// The instruction list the code generator builds before it becomes assembly
// text: instructions with numeric or symbolic operands, labels, and marks of
// positions for the debug information. Small clean-ups (unreachable code, jumps to
// the next instruction) work on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/opcodes.h"

namespace orv::cc {

struct Instr {
    // Mark: a position the debug information needs the address of (operand: its
    // number); it adds no code and no text, and the clean-ups look through it.
    enum class Kind { Op, System, Label, Comment, Equ, Mark } kind = Kind::Op;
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

// The assembly text of the code, in the syntax of orvasm. With `mark_lines`, also
// where the marks fall in it: (*mark_lines)[n] is the number of lines written before
// mark n, so the mark's address is that of the text's next line (it stays -1 for a
// mark the code does not hold).
std::string assembly_text(const Code& code, std::vector<int>* mark_lines = nullptr);

} // namespace orv::cc
