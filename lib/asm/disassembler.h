// The disassembler: turns the bytes of an .orv program back into assembly
// source that orvasm assembles to exactly the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/util/gbk.h"

namespace orv::assembler {

struct DisassembleOptions {
    bool listing = false; // add "; offset: bytes" beside each instruction
    std::string name;     // shown in the first comment line
};

// One instruction of a program image as the disassembler reads it.
struct DecodedInstruction {
    uint32_t offset = 0;
    uint32_t size = 0;
    std::string text; // the statement, jump and call targets as numbers
};

// Every instruction from the code start to the image's end, read one after the other;
// bytes past the last whole instruction come as .byte statements. Nothing when
// is_program_image() is false.
std::vector<DecodedInstruction> decode_instructions(std::span<const uint8_t> image);

// True when the image is at least 16 bytes long and begins with "ORV", 0x12.
bool is_program_image(std::span<const uint8_t> image);

// The source text of a program image; nullopt when is_program_image() is false.
std::optional<std::string> disassemble(std::span<const uint8_t> image,
                                       const DisassembleOptions& options = {});

// The string literal that the assembler turns back into exactly these bytes: GBK
// characters decoded (with a converter), other bytes escaped.
std::string string_literal(std::span<const uint8_t> text, util::GbkConverter* gbk);

} // namespace orv::assembler
