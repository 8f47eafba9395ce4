// Watching steps for likely mistakes.
#include "lib/headless/warnings.h"

#include <sys/stat.h>

#include <cinttypes>
#include <vector>

#include "syslib/file_faults.h"
#include "syslib/machine_paths.h"
#include "syslib/memory_blocks.h"
#include "syslib/system_functions.h"
#include "vm/machine.h"
#include "vm/opcodes.h"

namespace orv::run {

namespace {

// The evaluation stack is a ring of four-byte slots that stack_index addresses.
constexpr int STACK_SLOTS = (1 << (8 * sizeof(Machine::stack_index))) / 4;

uint32_t slot_below_top(const Machine& m, unsigned below) {
    return read32(m, static_cast<uint16_t>(STACK_BASE + uint8_t(m.stack_index - 4 * (below + 1))));
}

std::string instruction_name(uint8_t code) {
    if (code < 0x80) {
        const std::string_view name = kOpcodeInfo[code].mnemonic;
        if (!name.empty()) return std::string(name);
    } else if (code <= SYSTEM_FUNCTION_LAST) {
        return std::string(kSystemFunctionInfo[code & 0x7F].name);
    }
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", code);
    return text;
}

bool is_mode(const std::string& mode) {
    for (const char* known :
         {"r", "rb", "r+", "rb+", "w", "wb", "w+", "wb+", "a", "ab", "a+", "ab+"})
        if (mode == known) return true;
    return false;
}

// Why FileOpen refused a name and mode.
std::string refusal(const Machine& m, uint16_t name_address, uint16_t mode_address) {
    const std::optional<std::string> mode = read_machine_string(m, mode_address, 3);
    if (!mode || !is_mode(*mode)) return "the mode is not one of r, w, a with b and +";
    const std::optional<std::string> name = read_machine_string(m, name_address, 1000);
    if (!name) return "the name has no end";
    const std::optional<std::string> path = ResolveMachinePath(m.files, *name, PathKind::File);
    if (!path) return "\"" + *name + "\" is outside the root folder or not a valid name";
    struct stat info {};
    if (stat(path->c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return "\"" + *name + "\" is not a regular file";
    const std::string folder = path->substr(0, path->find_last_of('/') + 1);
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return "the folder of \"" + *name + "\" does not exist";
    if ((*mode)[0] == 'r' && stat(path->c_str(), &info) != 0)
        return "\"" + *name + "\" does not exist";
    return "\"" + *name + "\" cannot be opened (a link below the root, or no permission)";
}

// Whether the string at address has no terminator anywhere in memory, so that a scan
// of it stops at the 65,536-byte bound.
bool endless_string(const Machine& m, uint16_t address) {
    for (uint32_t i = 0; i < MEMORY_SCAN_LIMIT; ++i)
        if (m.memory[uint16_t(address + i)] == 0) return false;
    return true;
}

// The slots (counted down from the top of the stack) that hold string addresses for
// the system function about to run; the variadic ones find their format through the
// count slot on top.
std::vector<unsigned> string_slots(const Machine& m, uint8_t code) {
    const std::string_view name = code >= 0x80 && code <= SYSTEM_FUNCTION_LAST
                                      ? kSystemFunctionInfo[code & 0x7F].name
                                      : std::string_view();
    if (name == "StrLength" || name == "StrCopy") return {0};
    if (name == "DrawText" || name == "StrFindChar") return {1};
    if (name == "StrConcat" || name == "StrCompare" || name == "StrFindStr") return {0, 1};
    const uint32_t count = slot_below_top(m, 0) & 0xFF;
    if (name == "PrintFormatted" && count >= 1) return {count};
    if (name == "FormatToString" && count >= 2) return {count - 1};
    return {};
}

constexpr std::pair<const char*, WarningClass> kClassNames[] = {
    {"stack", WARN_STACK},     {"arith", WARN_ARITH}, {"files", WARN_FILES},
    {"strings", WARN_STRINGS}, {"code", WARN_CODE},
};

// The slots a step takes off the stack when that can be a lap of the ring or more, so
// that the change of the stack index does not show it.
std::optional<uint64_t> slots_taken(const Machine& m, uint32_t pc, uint8_t code) {
    if (code == 0x82) return uint64_t{1} + slot_below_top(m, 0); // PrintFormatted: 32-bit count
    if (code == 0xB8) return uint64_t{1} + (slot_below_top(m, 0) & 0xFF); // FormatToString
    if (static_cast<Opcode>(code) == Opcode::ENTER) return m.image[(pc + 3) & IMAGE_MASK];
    return std::nullopt;
}

} // namespace

std::string warning_class_names() {
    std::string names;
    for (const auto& [name, group] : kClassNames)
        names += std::string(names.empty() ? "" : ", ") + name;
    return names;
}

std::optional<uint32_t> parse_warning_classes(const std::string& text, std::string& unknown) {
    uint32_t classes = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string word = text.substr(start, comma - start);
        uint32_t found = word == "all" ? uint32_t{WARN_ALL} : 0;
        for (const auto& [name, group] : kClassNames)
            if (word == name) found = group;
        if (found == 0) {
            unknown = word;
            return std::nullopt;
        }
        classes |= found;
        if (comma == std::string::npos) return classes;
        start = comma + 1;
    }
}

void WarningMonitor::warn(WarningClass group, const char* kind, const std::string& text) {
    if ((classes_ & group) == 0 || !reported_.insert({kind, pc_}).second) return;
    ++count_;
    if (group == WARN_CODE && std::string_view(kind) == "left code") {
        // The byte there is no instruction of the program: only the address is named.
        std::fprintf(out_, "orvrun: warning: pc 0x%05" PRIX32 ": %s\n", pc_, text.c_str());
        return;
    }
    std::fprintf(out_, "orvrun: warning: pc 0x%05" PRIX32 " %s: %s\n", pc_,
                 instruction_name(code_).c_str(), text.c_str());
}

void WarningMonitor::check_place(const Machine& m) {
    const Place place = pc_ < CODE_START        ? Place::Header
                        : pc_ >= m.image_length ? Place::PastEnd
                                                : Place::Code;
    // A slide through the header or the bytes past the end is reported where it began.
    if (place == place_) return;
    place_ = place;
    if (place == Place::Code) return;
    char text[160];
    const int length =
        place == Place::Header
            ? std::snprintf(text, sizeof text, "execution entered the header (offsets 0 to 15)")
            : std::snprintf(text, sizeof text,
                            "execution went past the end of the program (0x%05" PRIX32 ")",
                            m.image_length);
    if (last_pc_)
        std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                      ", coming from pc 0x%05" PRIX32 " %s", *last_pc_,
                      instruction_name(m.image[*last_pc_]).c_str());
    warn(WARN_CODE, "left code", text);
}

void WarningMonitor::before_step(const Machine& m) {
    pc_ = m.pc & IMAGE_MASK;
    code_ = m.image[pc_];
    stack_index_ = m.stack_index;
    slots_taken_.reset();
    completes_wait_ = m.waiting_for_key;
    if (completes_wait_) return; // this step only hands over the key
    check_place(m);
    slots_taken_ = slots_taken(m, pc_, code_);
    const auto operand_s16 = [&] {
        return static_cast<int16_t>(m.image[(pc_ + 1) & IMAGE_MASK] |
                                    m.image[(pc_ + 2) & IMAGE_MASK] << 8);
    };
    const auto code = static_cast<Opcode>(code_);
    if ((code == Opcode::DIV || code == Opcode::MOD) && slot_below_top(m, 0) == 0)
        warn(WARN_ARITH, "division", "division by zero");
    if ((code == Opcode::DIV_IMM || code == Opcode::MOD_IMM) && operand_s16() == 0)
        warn(WARN_ARITH, "division", "division by zero");
    if ((code_ < 0x80 && kOpcodeInfo[code_].mnemonic.empty()) || code_ > SYSTEM_FUNCTION_LAST ||
        (code_ >= 0x80 && kSystemFunctionInfo[code_ & 0x7F].name == "NoOp"))
        warn(WARN_CODE, "unassigned", "an unassigned code, executed as nothing");
    for (unsigned slot : string_slots(m, code_)) {
        const uint16_t address = static_cast<uint16_t>(slot_below_top(m, slot));
        if (endless_string(m, address)) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "the string at 0x%04X has no terminator: its scan stops at 65,536 "
                          "bytes",
                          address);
            warn(WARN_STRINGS, "string", text);
        }
    }
    if (code_ == 0xAE) { // FileOpen(name, mode)
        name_address_ = static_cast<uint16_t>(slot_below_top(m, 1));
        mode_address_ = static_cast<uint16_t>(slot_below_top(m, 0));
    }
}

void WarningMonitor::file_fault(const FileFault& fault) {
    warn(WARN_FILES, "write", describe_file_fault(fault));
}

void WarningMonitor::after_step(const Machine& m) {
    last_pc_ = pc_;
    // The change of the stack index, as a signed number of slots: no other step moves
    // it by half the ring. The steps that take a count of slots are counted by it.
    if (slots_taken_)
        depth_ -= static_cast<int64_t>(*slots_taken_);
    else
        depth_ += static_cast<int8_t>(static_cast<uint8_t>(m.stack_index - stack_index_)) / 4;
    if (depth_ < 0) {
        warn(WARN_STACK, "underflow", "the evaluation stack was popped below its bottom");
        depth_ = 0;
    } else if (depth_ > STACK_SLOTS) {
        warn(WARN_STACK, "overflow", "the evaluation stack was pushed past its 64 slots");
        depth_ = STACK_SLOTS;
    }
    if (completes_wait_) return;
    if (code_ == 0xAE && slot_below_top(m, 0) == 0)
        warn(WARN_FILES, "file",
             "the file was not opened: " + refusal(m, name_address_, mode_address_));
    // A cut string took the whole bound and its last byte copied is not a 0.
    if (static_cast<Opcode>(code_) == Opcode::PUSH_STRING &&
        ((m.pc - pc_) & IMAGE_MASK) > MEMORY_SCAN_LIMIT &&
        (m.image[(m.pc - 1) & IMAGE_MASK] ^ m.string_key) != 0)
        warn(WARN_STRINGS, "string", "no terminator within 65,536 bytes: the string was cut");
}

} // namespace orv::run
