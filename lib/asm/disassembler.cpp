// Linear disassembly from offset 16. Every byte of the image ends up in the
// output exactly once: as an instruction, or as .byte where it does not decode
// (an unassigned code, or an instruction that runs past the end of the file).
// String constants are decoded with the string key that the SET_STRING_KEY
// instructions before them set, in code order, which is also the order in which
// the assembler tracks the key.
#include "lib/asm/disassembler.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <set>
#include <vector>

#include "lib/asm/mnemonics.h"
#include "lib/util/gbk.h"
#include "vm/loader.h"
#include "vm/memory_map.h"

namespace orv::assembler {

namespace {

// Bytes that do not decode at the end are printed as .byte lines of up to this many bytes.
constexpr size_t kBytesPerDataLine = 16;

// One output statement with the bytes it covers; target is set only for U24 operands that are jump
// or call addresses, so disassemble() can swap the number for a label.
struct Unit {
    uint32_t offset = 0;
    uint32_t size = 0;
    std::string text;               // the statement, without a label
    std::optional<uint32_t> target; // a jump or call target
    std::string target_prefix;      // the text before the target operand
};

// The 64-byte buffer cuts off longer output; every format string used here prints a short numeric
// field.
std::string format(const char* fmt, auto... args) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

std::string byte_list(std::span<const uint8_t> bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ", ";
        out += format("0x%02X", bytes[i]);
    }
    return out;
}

// Little-endian: with bytes = 2 and 0x34, 0x12 at `at`, the loop starts from the highest byte and
// returns 0x1234.
uint32_t read_le(std::span<const uint8_t> image, uint32_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | image[at + static_cast<uint32_t>(i)];
    return v;
}

// A string literal that the assembler turns back into exactly `text`.
std::string literal_of(std::span<const uint8_t> text, util::GbkConverter* gbk) {
    // Quote and backslash are escaped, printable ASCII is copied, \n \t \r use their escapes, and
    // every other byte becomes \xNN unless it starts a decodable GBK pair.
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t b = text[i];
        if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b >= 0x20 && b <= 0x7E) {
            out += static_cast<char>(b);
        } else if (b == '\n') {
            out += "\\n";
        } else if (b == '\t') {
            out += "\\t";
        } else if (b == '\r') {
            out += "\\r";
        } else if (util::is_gbk_lead_byte(b) && i + 1 < text.size() && gbk) {
            if (const auto decoded = gbk->decode_pair(b, text[i + 1])) {
                out += *decoded;
                ++i;
            } else {
                out += format("\\x%02X", b);
            }
        } else {
            out += format("\\x%02X", b);
        }
    }
    return out + "\"";
}

class Disassembler {
public:
    Disassembler(std::span<const uint8_t> image, util::GbkConverter& gbk)
        : image_(image), gbk_(gbk) {}

    // Decoding stops at the first instruction that runs past the end and tail() emits the rest as
    // data, so each byte lands in exactly one unit.
    std::vector<Unit> decode() {
        uint32_t pos = CODE_START;
        const auto size = static_cast<uint32_t>(image_.size());
        while (pos < size) {
            Unit unit;
            unit.offset = pos;
            if (!decode_one(unit)) {
                tail(pos);
                break;
            }
            pos += unit.size;
            units_.push_back(std::move(unit));
        }
        // units_ is moved out, so one Disassembler object is meant to decode only once.
        return std::move(units_);
    }

private:
    // Decodes the instruction at unit.offset; false when it runs past the end.
    bool decode_one(Unit& unit) {
        const uint32_t at = unit.offset;
        const auto size = static_cast<uint32_t>(image_.size());
        const uint8_t op = image_[at];
        unit.size = 1;
        // Codes from 0x80 up are system functions: a named one prints its name, an unnamed one up
        // to SYSTEM_FUNCTION_LAST_CODE prints as SYS, and anything higher is a data byte.
        if (op >= 0x80) {
            const std::string_view name = system_function_name(op);
            if (!name.empty())
                unit.text = std::string(name);
            else if (op <= SYSTEM_FUNCTION_LAST_CODE)
                unit.text = format("SYS 0x%02X", op);
            else
                unit.text = format(".byte 0x%02X", op);
            return true;
        }
        const OpcodeInfo& info = kOpcodeInfo[op];
        if (info.mnemonic.empty()) {
            unit.text = format(".byte 0x%02X", op);
            return true;
        }
        const std::string mnemonic(info.mnemonic);
        switch (info.format) {
        // The operand runs up to the first byte equal to the current key, that terminator counted
        // in the size; each byte before it is XORed with the key. For example, key 0x5A and bytes
        // op, 0x32, 0x5A give "h" and size 3.
        case OperandFormat::String: {
            uint32_t end = at + 1;
            while (end < size && image_[end] != string_key_) ++end;
            if (end >= size) return false;
            std::vector<uint8_t> text;
            for (uint32_t i = at + 1; i < end; ++i) text.push_back(image_[i] ^ string_key_);
            unit.size = end + 1 - at;
            unit.text = mnemonic + " " + literal_of(text, &gbk_);
            return true;
        }
        case OperandFormat::InitData: {
            // Layout is opcode, a 2-byte value, a 2-byte count, then count data bytes; this checks
            // the 5 fixed bytes before reading the count.
            if (size - at < 5) return false;
            const uint32_t count = read_le(image_, at + 3, 2);
            // Written as a subtraction so that a large count cannot overflow at + 5 + count.
            if (size - at - 5 < count) return false;
            unit.size = 5 + count;
            unit.text = mnemonic + format(" 0x%04X", read_le(image_, at + 1, 2));
            if (count) unit.text += ", " + byte_list(image_.subspan(at + 5, count));
            return true;
        }
        default: break;
        }
        const unsigned operand_bytes = fixed_operand_bytes(info.format);
        if (size - at - 1 < operand_bytes) return false;
        unit.size = 1 + operand_bytes;
        const uint32_t v = read_le(image_, at + 1, static_cast<int>(operand_bytes));
        switch (info.format) {
        case OperandFormat::None: unit.text = mnemonic; break;
        case OperandFormat::U8:
            // The key takes effect for every String instruction decoded after this one, in code
            // order, matching how the assembler tracks it.
            if (op == static_cast<uint8_t>(Opcode::SET_STRING_KEY)) {
                string_key_ = static_cast<uint8_t>(v);
                unit.text = mnemonic + format(" 0x%02X", v);
            } else {
                unit.text = mnemonic + format(" %u", v);
            }
            break;
        case OperandFormat::S16:
            // The 16-bit operand is shown signed, so 0xFFFE prints as -2.
            unit.text = mnemonic + format(" %d", static_cast<int16_t>(static_cast<uint16_t>(v)));
            break;
        case OperandFormat::U16: unit.text = mnemonic + format(" 0x%04X", v); break;
        case OperandFormat::U24:
            // These two marks carry plain numbers; every other U24 operand is treated as a code
            // address that may get a label.
            if (op == static_cast<uint8_t>(Opcode::LINE_MARK) ||
                op == static_cast<uint8_t>(Opcode::FUNCTION_MARK)) {
                unit.text = mnemonic + format(" %u", v);
            } else {
                unit.text = mnemonic + format(" 0x%06X", v);
                unit.target = v;
                unit.target_prefix = mnemonic + " ";
            }
            break;
        case OperandFormat::U32:
            // Values with the top bit set print as negative, so 0xFFFFFFFF becomes -1.
            unit.text = mnemonic + (v >= 0x80000000u ? format(" %d", static_cast<int32_t>(v))
                                                     : format(" %u", v));
            break;
        case OperandFormat::U16U8:
            // The low 16 bits form the first operand and the third byte the second: bytes 0x10,
            // 0x00, 0x03 print as "16, 3".
            unit.text = mnemonic + format(" %u, %u", v & 0xFFFF, v >> 16);
            break;
        default: break;
        }
        return true;
    }

    // The bytes from `pos` to the end, which hold no complete instruction.
    void tail(uint32_t pos) {
        const auto size = static_cast<uint32_t>(image_.size());
        while (pos < size) {
            Unit unit;
            unit.offset = pos;
            unit.size = static_cast<uint32_t>(std::min<size_t>(kBytesPerDataLine, size - pos));
            unit.text = ".byte " + byte_list(image_.subspan(pos, unit.size));
            pos += unit.size;
            units_.push_back(std::move(unit));
        }
    }

    static constexpr uint8_t SYSTEM_FUNCTION_LAST_CODE = 0xD1;
    std::span<const uint8_t> image_;
    util::GbkConverter& gbk_;
    std::vector<Unit> units_;
    // Zero until the first SET_STRING_KEY is decoded.
    uint8_t string_key_ = 0;
};

// Columns the text takes in a terminal: Chinese characters take two.
size_t display_width(const std::string& text) {
    size_t width = 0;
    for (unsigned char c : text) {
        // UTF-8 continuation bytes are skipped; a lead byte of 0xE0 or above, which starts a
        // three- or four-byte character, counts as two columns.
        if ((c & 0xC0) == 0x80) continue;
        width += c >= 0xE0 ? 2 : 1;
    }
    return width;
}

std::string label_name(uint32_t offset) { return format("L%04X", offset); }

std::string listing_comment(std::span<const uint8_t> image, const Unit& unit) {
    std::string out = format("; %06X:", unit.offset);
    // At most 8 bytes are shown; a longer unit adds its full size, as in "... (20 bytes)".
    const uint32_t shown = std::min<uint32_t>(unit.size, 8);
    for (uint32_t i = 0; i < shown; ++i) out += format(" %02X", image[unit.offset + i]);
    if (unit.size > shown) out += format(" ... (%u bytes)", unit.size);
    return out;
}

} // namespace

bool is_program_image(std::span<const uint8_t> image) {
    return image.size() >= HEADER_SIZE &&
           std::equal(std::begin(ORV_MAGIC), std::end(ORV_MAGIC), image.begin());
}

std::optional<std::string> disassemble(std::span<const uint8_t> image,
                                       const DisassembleOptions& options) {
    if (!is_program_image(image)) return std::nullopt;
    util::GbkConverter gbk;
    std::vector<Unit> units = Disassembler(image, gbk).decode();

    // A target gets a label only when a unit starts there; a target inside an instruction or past
    // the end stays a number.
    std::set<uint32_t> starts, labels;
    for (const auto& unit : units) starts.insert(unit.offset);
    for (auto& unit : units)
        if (unit.target && starts.count(*unit.target)) {
            labels.insert(*unit.target);
            unit.text = unit.target_prefix + label_name(*unit.target);
        }

    // The name stands in a comment: a control character in it (a newline in a
    // file name) must not start a new source line.
    std::string name = options.name.empty() ? std::string("program") : options.name;
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    std::string out = "; " + name + ", disassembled by orvdis\n";
    // The header's bytes after the magic: what .header gives.
    const auto header = image.subspan(sizeof ORV_MAGIC, HEADER_SIZE - sizeof ORV_MAGIC);
    bool any = false;
    // The .header line is left out when every byte after the magic is zero.
    for (uint8_t b : header) any = any || b != 0;
    if (any) out += ".header " + byte_list(header) + "\n";
    out += "\n";
    for (const auto& unit : units) {
        if (labels.count(unit.offset)) out += label_name(unit.offset) + ":\n";
        std::string line = "        " + unit.text;
        if (options.listing) {
            const size_t width = display_width(line);
            // The listing comment starts at column 49 unless the statement is already wider.
            if (width < 48) line.append(48 - width, ' ');
            line += " " + listing_comment(image, unit);
        }
        out += line + "\n";
    }
    return out;
}

std::vector<DecodedInstruction> decode_instructions(std::span<const uint8_t> image) {
    std::vector<DecodedInstruction> out;
    if (!is_program_image(image)) return out;
    util::GbkConverter gbk;
    std::vector<Unit> units = Disassembler(image, gbk).decode();
    out.reserve(units.size());
    // No labels are applied here, so jump and call targets stay numeric.
    for (Unit& unit : units) out.push_back({unit.offset, unit.size, std::move(unit.text)});
    return out;
}

std::string string_literal(std::span<const uint8_t> text, util::GbkConverter* gbk) {
    return literal_of(text, gbk);
}

} // namespace orv::assembler
