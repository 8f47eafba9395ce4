// Instruction and system-function name lookup.
#include "lib/asm/mnemonics.h"

#include <cctype>

#include "syslib/system_functions.h"

namespace orv::assembler {

namespace {

// The comparison is case-insensitive byte by byte for ASCII letters only, and names of different
// lengths never match.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A name that more than one entry of the system-function list carries.
bool ambiguous(std::string_view name) {
    // Counts entries whose spelling is exactly the same (case-sensitive), which is how the table
    // marks names shared by several codes.
    int count = 0;
    for (const auto& info : kSystemFunctionInfo)
        if (info.name == name) ++count;
    return count > 1;
}

} // namespace

std::optional<InstructionName> find_instruction(std::string_view name) {
    // Opcodes are searched first, so a name found in both tables resolves to the opcode.
    for (unsigned code = 0; code < OPCODE_COUNT; ++code)
        if (same_name(kOpcodeInfo[code].mnemonic, name))
            return InstructionName{static_cast<uint8_t>(code), false, kOpcodeInfo[code].format};
    for (unsigned i = 0; i < SYSTEM_FUNCTION_COUNT; ++i)
        if (same_name(kSystemFunctionInfo[i].name, name)) {
            // An ambiguous name is not resolved to its first code; the caller gets nullopt, the
            // same result as an unknown name.
            if (ambiguous(kSystemFunctionInfo[i].name)) return std::nullopt;
            // The code is the table index shifted by SYSTEM_FUNCTION_FIRST, the reverse of the
            // index used in system_function_name.
            return InstructionName{static_cast<uint8_t>(SYSTEM_FUNCTION_FIRST + i), true,
                                   OperandFormat::None};
        }
    return std::nullopt;
}

bool names_several_system_functions(std::string_view name) {
    for (const auto& info : kSystemFunctionInfo)
        if (same_name(info.name, name)) return ambiguous(info.name);
    return false;
}

const std::vector<std::string_view>& instruction_names() {
    // Built once on first use and kept for the rest of the run; the same exclusions as
    // find_instruction are applied, and empty table names are also skipped.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> list;
        for (unsigned code = 0; code < OPCODE_COUNT; ++code)
            if (!kOpcodeInfo[code].mnemonic.empty()) list.push_back(kOpcodeInfo[code].mnemonic);
        for (const auto& info : kSystemFunctionInfo)
            if (!info.name.empty() && !ambiguous(info.name)) list.push_back(info.name);
        return list;
    }();
    return names;
}

std::string_view system_function_name(uint8_t code) {
    // Codes outside the system-function range give an empty view, as do codes whose name is shared
    // by several entries.
    if (code < SYSTEM_FUNCTION_FIRST || code > SYSTEM_FUNCTION_LAST) return {};
    const std::string_view name = kSystemFunctionInfo[code - SYSTEM_FUNCTION_FIRST].name;
    return ambiguous(name) ? std::string_view{} : name;
}

} // namespace orv::assembler
