// Formatting an instruction for the trace without executing it.
#include "trace.h"

#include "syslib/system_functions.h"
#include "vm/opcodes.h"

namespace orv::run {

namespace {

// Reads a little-endian value of one to four bytes from the image, for example 0x34 0x12 as
// 0x1234. Each address wraps with IMAGE_MASK, so an operand past the image's end continues at its
// start.
uint32_t peek(const Machine& m, uint32_t at, unsigned bytes) {
    uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v |= uint32_t(m.image[(at + i) & IMAGE_MASK]) << (8 * i);
    return v;
}

} // namespace

void trace_instruction(const Machine& m, std::FILE* out) {
    const uint32_t at = m.pc;
    // A machine waiting for a key gets a marker line instead of a decoded instruction at pc.
    if (m.waiting_for_key) {
        std::fprintf(out, "%06X  (waiting for a key)\n", at);
        return;
    }
    const uint8_t code = m.image[at & IMAGE_MASK];
    // High-bit codes are system functions, named through their low seven bits. Codes above
    // SYSTEM_FUNCTION_LAST have no table entry and print as a raw SYS byte.
    if (code & 0x80) {
        if (code <= SYSTEM_FUNCTION_LAST)
            std::fprintf(out, "%06X  %s\n", at, kSystemFunctionInfo[code & 0x7F].name.data());
        else
            std::fprintf(out, "%06X  SYS 0x%02X\n", at, code);
        return;
    }
    const OpcodeInfo& info = kOpcodeInfo[code];
    // An opcode with no mnemonic prints as a data byte.
    if (info.mnemonic.empty()) {
        std::fprintf(out, "%06X  .byte 0x%02X\n", at, code);
        return;
    }
    const char* name = info.mnemonic.data();
    const uint32_t operand = at + 1;
    switch (info.format) {
    case OperandFormat::None: std::fprintf(out, "%06X  %s\n", at, name); break;
    case OperandFormat::U8: std::fprintf(out, "%06X  %s %u\n", at, name, peek(m, operand, 1)); break;
    case OperandFormat::S16:
        // The 16-bit operand is sign-extended, so bytes 0xFE 0xFF print as -2.
        std::fprintf(out, "%06X  %s %d\n", at, name, int(int16_t(peek(m, operand, 2))));
        break;
    case OperandFormat::U16:
        std::fprintf(out, "%06X  %s 0x%04X\n", at, name, peek(m, operand, 2));
        break;
    case OperandFormat::U24:
        std::fprintf(out, "%06X  %s 0x%06X\n", at, name, peek(m, operand, 3));
        break;
    case OperandFormat::U32:
        std::fprintf(out, "%06X  %s 0x%08X\n", at, name, peek(m, operand, 4));
        break;
    case OperandFormat::U16U8:
        std::fprintf(out, "%06X  %s %u, %u\n", at, name, peek(m, operand, 2),
                     peek(m, operand + 2, 1));
        break;
    case OperandFormat::InitData:
        std::fprintf(out, "%06X  %s 0x%04X, %u bytes\n", at, name, peek(m, operand, 2),
                     peek(m, operand + 2, 2));
        break;
    case OperandFormat::String: {
        std::fprintf(out, "%06X  %s \"", at, name);
        // String bytes are stored XORed with the current string_key. At most 64 are decoded,
        // stopping at the first byte that decodes to zero. Quotes, backslashes and non-printable
        // bytes print as \xNN, so each trace line stays a single line.
        for (uint32_t i = 0; i < 64; ++i) {
            const uint8_t c = static_cast<uint8_t>(peek(m, operand + i, 1) ^ m.string_key);
            if (c == 0) break;
            if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
                std::fputc(c, out);
            else
                std::fprintf(out, "\\x%02X", c);
        }
        std::fputs("\"\n", out);
        break;
    }
    }
}

} // namespace orv::run
