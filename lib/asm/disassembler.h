// The disassembler: turns the bytes of an .orv program back into assembly
// source that orvasm assembles to exactly the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "lib/util/gbk.h"

namespace orv::assembler {

struct DisassembleOptions {
    bool listing = false; // add "; offset: bytes" beside each instruction
    std::string name;     // shown in the first comment line
};

// True when the image is at least 16 bytes long and begins with "ORV", 0x12.
bool is_program_image(std::span<const uint8_t> image);

// The source text of a program image; nullopt when is_program_image() is false.
std::optional<std::string> disassemble(std::span<const uint8_t> image,
                                       const DisassembleOptions& options = {});

// The string literal that the assembler turns back into exactly these bytes: GBK
// characters decoded (with a converter), other bytes escaped.
std::string string_literal(std::span<const uint8_t> text, util::GbkConverter* gbk);

} // namespace orv::assembler
