// Formatting an instruction for the trace without executing it, the way the
// disassembler (lib/asm/disassembler.cpp) formats it.
#include "lib/headless/trace.h"

#include "syslib/memory_blocks.h"

#include <memory>
#include <vector>

#include "lib/asm/disassembler.h"
#include "lib/asm/mnemonics.h"
#include "lib/util/gbk.h"
#include "syslib/system_functions.h"
#include "vm/opcodes.h"

namespace orv::run {

namespace {

// Reads `bytes` bytes (at most four) little-endian, wrapping each address through IMAGE_MASK so
// that a read at the end of the image continues at its start. For example, bytes 0x34 then 0x12
// with bytes = 2 give 0x1234.
uint32_t peek(const Machine& m, uint32_t at, unsigned bytes) {
    uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v |= uint32_t(m.image[(at + i) & IMAGE_MASK]) << (8 * i);
    return v;
}

// Anything longer than 63 characters is cut by snprintf, which suits the short operand texts built
// here.
std::string format(const char* fmt, auto... args) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// The GBK decoder, made on first use; none when the C library has no GBK (strings
// then show their bytes as escapes).
util::GbkConverter* gbk() {
    // The static is initialised once, on the first call; a constructor that throws leaves it null
    // for good, and later calls do not try again.
    static const std::unique_ptr<util::GbkConverter> converter =
        []() -> std::unique_ptr<util::GbkConverter> {
        try {
            return std::make_unique<util::GbkConverter>();
        } catch (const std::exception&) {
            return nullptr;
        }
    }();
    return converter.get();
}

} // namespace

std::string describe_instruction(const Machine& m) {
    const uint32_t at = m.pc & IMAGE_MASK;
    const uint8_t code = m.image[at];
    // Codes with the high bit set are system functions: a named one prints its name, an unnamed
    // one up to SYSTEM_FUNCTION_LAST prints as SYS, and anything beyond that prints as a raw byte.
    if (code & 0x80) {
        const std::string_view name = assembler::system_function_name(code);
        if (!name.empty()) return std::string(name);
        return format(code <= SYSTEM_FUNCTION_LAST ? "SYS 0x%02X" : ".byte 0x%02X", code);
    }
    const OpcodeInfo& info = kOpcodeInfo[code];
    if (info.mnemonic.empty()) return format(".byte 0x%02X", code);
    const std::string name(info.mnemonic);
    const uint32_t operand = at + 1;
    // v holds the fixed operand bytes, and each case below picks its fields out of it.
    const uint32_t v = peek(m, operand, fixed_operand_bytes(info.format));
    switch (info.format) {
    case OperandFormat::None: return name;
    case OperandFormat::U8:
        return name + format(code == uint8_t(Opcode::SET_STRING_KEY) ? " 0x%02X" : " %u", v);
    // Two bytes read as signed, so v = 0xFFFE prints as -2.
    case OperandFormat::S16: return name + format(" %d", int(int16_t(uint16_t(v))));
    case OperandFormat::U16: return name + format(" 0x%04X", v);
    case OperandFormat::U24:
        if (code == uint8_t(Opcode::LINE_MARK) || code == uint8_t(Opcode::FUNCTION_MARK))
            return name + format(" %u", v);
        return name + format(" 0x%06X", v);
    case OperandFormat::U32:
        // Values from 0x80000000 upward print signed, so 0xFFFFFFFF shows as -1.
        return name + (v >= 0x80000000u ? format(" %d", int32_t(v)) : format(" %u", v));
    // The low 16 bits come first and the byte above them second: v = 0x050102 prints "258, 5".
    case OperandFormat::U16U8: return name + format(" %u, %u", v & 0xFFFF, v >> 16);
    case OperandFormat::InitData: {
        std::string text = name + format(" 0x%04X", v & 0xFFFF);
        // The bits above the low 16 give how many data bytes follow; they are read one by one from
        // operand + 4.
        const uint32_t count = v >> 16;
        for (uint32_t i = 0; i < count; ++i)
            text += format(", 0x%02X", peek(m, operand + 4 + i, 1));
        return text;
    }
    case OperandFormat::String: {
        // As PUSH_STRING reads it: up to the byte that decodes to 0, at most one lap of
        // memory.
        std::vector<uint8_t> text;
        for (uint32_t i = 0; i < MEMORY_SCAN_LIMIT; ++i) {
            // Each byte is XORed with the machine's current string_key, so the terminator is the
            // byte that decodes to 0, not a raw 0 byte.
            const uint8_t c = static_cast<uint8_t>(peek(m, operand + i, 1) ^ m.string_key);
            if (c == 0) break;
            text.push_back(c);
        }
        return name + " " + assembler::string_literal(text, gbk());
    }
    }
    return name;
}

void trace_instruction(const Machine& m, std::FILE* out) {
    // While a key wait is pending, no instruction is decoded and only pc is shown.
    if (m.waiting_for_key) {
        std::fprintf(out, "%06X  (waiting for a key)\n", m.pc);
        return;
    }
    std::fprintf(out, "%06X  %s\n", m.pc, describe_instruction(m).c_str());
}

} // namespace orv::run
