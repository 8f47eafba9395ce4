// The reference manual generator: merges the hand-written manual and its entry prose
// with the tables that come from the machine itself (the opcode list, the
// system-function list, the key tables and the memory-map constants).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orv::refgen {

// The prose of one instruction or system function, keyed by its name.
//
//   NAME
//     takes: first, second      (slots in push order; "-" for none)
//     leaves: result            ("-" for none)
//     does: One or two plain sentences.
struct Entry {
    std::string name;
    std::string takes;
    std::string leaves;
    std::string does;
    int line = 0;
};

struct EntryFile {
    std::map<std::string, Entry, std::less<>> entries;
    std::vector<std::string> errors; // "file:line: message"
};

EntryFile parse_entries(std::string_view text, std::string_view file_name);

// The hand-written sources, as read from the docs folder.
struct Sources {
    std::string manual;           // reference.in.md
    std::string instructions;     // reference/instructions.txt
    std::string system_functions; // reference/system_functions.txt
};

// File names of the sources, relative to the docs folder.
inline constexpr std::string_view MANUAL_SOURCE = "reference.in.md";
inline constexpr std::string_view INSTRUCTION_SOURCE = "reference/instructions.txt";
inline constexpr std::string_view SYSTEM_FUNCTION_SOURCE = "reference/system_functions.txt";
inline constexpr std::string_view MANUAL_OUTPUT = "reference.md";

// The command that rewrites docs/reference.md.
inline constexpr std::string_view REGENERATE_COMMAND = "ninja -C build reference_doc";

// Reads the three sources below docs_dir; false with a message when one is missing.
bool read_sources(const std::string& docs_dir, Sources& sources, std::string& error);

struct Result {
    std::string markdown;
    std::vector<std::string> errors; // empty when the manual is complete and consistent
};

// Builds the manual. Every instruction and system function must have exactly one
// entry; every entry must name one; the slot counts of an entry must agree with the
// list (system functions) or with the machine (instructions).
Result generate(const Sources& sources);

// Number of slots in a "takes" or "leaves" text: names separated by commas, "-" for
// none; -1 when the text holds a variable number ("...").
int slot_count(std::string_view slots);

// Net change of the evaluation stack, in slots, when the machine executes the
// instruction `opcode` with all its operand bytes 0.
int measured_stack_change(unsigned opcode);

} // namespace orv::refgen
