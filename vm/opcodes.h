// The instruction set in one list: byte, mnemonic and operand layout of every
// assigned opcode. The dispatch table, the trace output, the assembler and the
// disassembler are all generated from ORV_OPCODE_LIST, so nothing is typed twice.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orv {

// Operand bytes that follow the opcode byte in the code stream (little-endian).
enum class OperandFormat : uint8_t {
    None,     // opcode byte only
    U8,       // one unsigned byte
    // The two bytes are read low byte first and the sign comes from bit 15: bytes 0xFE 0xFF form
    // 0xFFFE, which sign-extends to -2.
    S16,      // 16-bit constant, sign-extended
    U16,      // 16-bit address or offset
    // Three bytes, low byte first: bytes 0x10 0x20 0x03 give 0x032010. The jumps, CALL, LINE_MARK
    // and FUNCTION_MARK take this form.
    U24,      // 24-bit code address or marker number
    U32,      // 32-bit constant
    // The operand's length is unknown until its bytes are decoded, so fixed_operand_bytes gives 0
    // for it. A reader must scan the tail to find where the next instruction starts.
    String,   // scrambled bytes up to the one that decodes to 0
    // Three fixed bytes in this order: the 16-bit frame size, then the 8-bit argument count.
    U16U8,    // ENTER: 16-bit frame size, 8-bit argument count
    // Four fixed bytes, then a data tail whose length is the count. With a count of 10, the whole
    // instruction is 1 + 4 + 10 = 15 bytes.
    InitData, // INIT_DATA: 16-bit address, 16-bit count, count bytes
};

// X(code, MNEMONIC, format)
#define ORV_OPCODE_LIST(X)                                                                         \
    X(0x00, NOP, None)                                                                             \
    X(0x01, PUSH_BYTE, U8)                                                                         \
    X(0x02, PUSH_WORD, S16)                                                                        \
    X(0x03, PUSH_DWORD, U32)                                                                       \
    X(0x04, LOAD_BYTE, U16)                                                                        \
    X(0x05, LOAD_WORD, U16)                                                                        \
    X(0x06, LOAD_DWORD, U16)                                                                       \
    X(0x07, LOAD_BYTE_IDX, U16)                                                                    \
    X(0x08, LOAD_WORD_IDX, U16)                                                                    \
    X(0x09, LOAD_DWORD_IDX, U16)                                                                   \
    X(0x0A, REF_BYTE_IDX, U16)                                                                     \
    X(0x0B, REF_WORD_IDX, U16)                                                                     \
    X(0x0C, REF_DWORD_IDX, U16)                                                                    \
    X(0x0D, PUSH_STRING, String)                                                                   \
    X(0x0E, LOAD_LOCAL_BYTE, U16)                                                                  \
    X(0x0F, LOAD_LOCAL_WORD, U16)                                                                  \
    X(0x10, LOAD_LOCAL_DWORD, U16)                                                                 \
    X(0x11, LOAD_LOCAL_BYTE_IDX, U16)                                                              \
    X(0x12, LOAD_LOCAL_WORD_IDX, U16)                                                              \
    X(0x13, LOAD_LOCAL_DWORD_IDX, U16)                                                             \
    X(0x14, REF_LOCAL_BYTE_IDX, U16)                                                               \
    X(0x15, REF_LOCAL_WORD_IDX, U16)                                                               \
    X(0x16, REF_LOCAL_DWORD_IDX, U16)                                                              \
    X(0x17, ADDR_IDX, U16)                                                                         \
    X(0x18, ADDR_LOCAL_IDX, U16)                                                                   \
    X(0x19, ADDR_LOCAL, U16)                                                                       \
    X(0x1A, PUSH_TEXT_BUFFER, None)                                                                \
    X(0x1B, PUSH_SCREEN_MEMORY, None)                                                              \
    X(0x1C, NEG, None)                                                                             \
    X(0x1D, PRE_INC, None)                                                                         \
    X(0x1E, PRE_DEC, None)                                                                         \
    X(0x1F, POST_INC, None)                                                                        \
    X(0x20, POST_DEC, None)                                                                        \
    X(0x21, ADD, None)                                                                             \
    X(0x22, SUB, None)                                                                             \
    X(0x23, AND, None)                                                                             \
    X(0x24, OR, None)                                                                              \
    X(0x25, NOT, None)                                                                             \
    X(0x26, XOR, None)                                                                             \
    X(0x27, LOGIC_AND, None)                                                                       \
    X(0x28, LOGIC_OR, None)                                                                        \
    X(0x29, LOGIC_NOT, None)                                                                       \
    X(0x2A, MUL, None)                                                                             \
    X(0x2B, DIV, None)                                                                             \
    X(0x2C, MOD, None)                                                                             \
    X(0x2D, SHL, None)                                                                             \
    X(0x2E, SHR, None)                                                                             \
    X(0x2F, EQ, None)                                                                              \
    X(0x30, NE, None)                                                                              \
    X(0x31, LE, None)                                                                              \
    X(0x32, GE, None)                                                                              \
    X(0x33, GT, None)                                                                              \
    X(0x34, LT, None)                                                                              \
    X(0x35, STORE, None)                                                                           \
    X(0x36, LOAD_BYTE_AT, None)                                                                    \
    X(0x37, MAKE_BYTE_REF, None)                                                                   \
    X(0x38, SET_CONDITION, None)                                                                   \
    X(0x39, JUMP_IF_ZERO, U24)                                                                     \
    X(0x3A, JUMP_IF_NONZERO, U24)                                                                  \
    X(0x3B, JUMP, U24)                                                                             \
    X(0x3C, SET_FRAME_TOP, U16)                                                                    \
    X(0x3D, CALL, U24)                                                                             \
    X(0x3E, ENTER, U16U8)                                                                          \
    X(0x3F, RETURN, None)                                                                          \
    X(0x40, EXIT, None)                                                                            \
    X(0x41, INIT_DATA, InitData)                                                                   \
    X(0x42, PUSH_GRAPHICS_BUFFER, None)                                                            \
    X(0x43, SET_STRING_KEY, U8)                                                                    \
    X(0x44, SPARE_NOP, None)                                                                       \
    X(0x45, ADD_IMM, S16)                                                                          \
    X(0x46, SUB_IMM, S16)                                                                          \
    X(0x47, MUL_IMM, S16)                                                                          \
    X(0x48, DIV_IMM, S16)                                                                          \
    X(0x49, MOD_IMM, S16)                                                                          \
    X(0x4A, SHL_IMM, S16)                                                                          \
    X(0x4B, SHR_IMM, S16)                                                                          \
    X(0x4C, EQ_IMM, S16)                                                                           \
    X(0x4D, NE_IMM, S16)                                                                           \
    X(0x4E, GT_IMM, S16)                                                                           \
    X(0x4F, LT_IMM, S16)                                                                           \
    X(0x50, GE_IMM, S16)                                                                           \
    X(0x51, LE_IMM, S16)                                                                           \
    X(0x52, LINE_MARK, U24)                                                                        \
    X(0x53, FUNCTION_MARK, U24)

// Each enumerator's value is the byte given in the list, so uint8_t(Opcode::EXIT) is the byte
// found in the code stream. step.cpp relies on this when it indexes its handler table by such
// casts.
enum class Opcode : uint8_t {
// Each list entry expands to "name = code,". The helper macro is undefined straight after, so the
// same name can be reused for the other expansions.
#define ORV_OPCODE_ENUM(code, name, format) name = code,
    ORV_OPCODE_LIST(ORV_OPCODE_ENUM)
#undef ORV_OPCODE_ENUM
};

// This is kept by hand as one past the list's highest code. find_opcode scans only codes below it,
// so an entry added at 0x54 or above stays invisible to mnemonic lookup unless this value is
// raised too.
inline constexpr unsigned OPCODE_COUNT = 0x54; // 0x00..0x53; 0x54..0x7F are unassigned

// Each row of kOpcodeInfo pairs the text used by trace output and the assembler with the operand
// layout that tells how many bytes follow.
struct OpcodeInfo {
    std::string_view mnemonic; // empty for an unassigned opcode
    // A row the list never sets keeps the value-initialised format, which is None because it is
    // the first enumerator. Such a row therefore reads as a one-byte instruction, the same length
    // that step.cpp's do-nothing handler gives it.
    OperandFormat format;
};

// The immediately invoked constexpr lambda builds the table at compile time. Its 0x80 rows cover
// every byte with the top bit clear. Bytes 0x80 and above are system functions and are not
// described here.
inline constexpr std::array<OpcodeInfo, 0x80> kOpcodeInfo = [] {
    // The braces value-initialise every row, so each row starts with an empty view and the None
    // format before the list fills in the assigned ones.
    std::array<OpcodeInfo, 0x80> table{};
// #name turns the mnemonic into a string literal, so X(0x3B, JUMP, U24) becomes table[0x3B] =
// {"JUMP", OperandFormat::U24}. If the list gave one code twice, the later entry would overwrite
// the earlier row here.
#define ORV_OPCODE_INFO(code, name, fmt) table[code] = {#name, OperandFormat::fmt};
    // This assigns one row per list entry, in list order. Codes from OPCODE_COUNT up to 0x7F are
    // left with their initial values.
    ORV_OPCODE_LIST(ORV_OPCODE_INFO)
#undef ORV_OPCODE_INFO
    return table;
}();

// Number of fixed operand bytes after the opcode byte. String and InitData have a
// variable tail; this gives only their fixed part (0 and 4).
constexpr unsigned fixed_operand_bytes(OperandFormat format) {
    // The full length of an instruction is 1 + this value + any variable tail. ENTER takes 1 + 3 =
    // 4 bytes, and a JUMP also takes 1 + 3 = 4.
    switch (format) {
    case OperandFormat::None: return 0;
    case OperandFormat::U8: return 1;
    case OperandFormat::S16: return 2;
    case OperandFormat::U16: return 2;
    case OperandFormat::U24: return 3;
    case OperandFormat::U32: return 4;
    // String has no fixed part: the decoded tail is all of its operand.
    case OperandFormat::String: return 0;
    // U16U8 is the 2-byte frame size plus the 1-byte argument count.
    case OperandFormat::U16U8: return 3;
    // InitData's fixed part is the 2-byte address and the 2-byte count. The count then gives the
    // number of data bytes that follow.
    case OperandFormat::InitData: return 4;
    }
    // This is reached only by a format value outside the listed enumerators, for example one cast
    // from an unlisted integer. Such a value is treated as having no operand bytes.
    return 0;
}

// Case-sensitive lookup of an opcode by its mnemonic.
std::optional<uint8_t> find_opcode(std::string_view mnemonic);

} // namespace orv
