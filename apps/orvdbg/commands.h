// What the debugger's user types at a break, and how a break and the data area are
// shown.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orv::debugger {

enum class CommandKind { Continue, NextLine, NextLineHere, RunToLine, Examine, Quit, Help };

struct Command {
    CommandKind kind = CommandKind::Help;
    uint32_t line = 0;    // RunToLine
    uint32_t address = 0; // Examine
    uint32_t count = 4;   // Examine: 32-bit words
};

// Parses one line of input; an error message instead when it is not a command.
struct Parsed {
    std::optional<Command> command;
    std::string error;
};
Parsed parse_command(const std::string& text);

// The stop mode a command resumes with; nothing for commands that do not resume.
std::optional<int32_t> resume_mode(const Command& command);

// The last break's report: its line, dwData and the data area (DATA_AREA to
// DATA_AREA_END of vm/memory_map.h).
struct BreakReport {
    uint32_t line = 0;
    uint32_t word = 0; // function id (low 16 bits) above frame_base
    std::vector<uint8_t> data;
};

// A function of the compiler's map file: one line "ID NAME FILE" per function.
struct MappedFunction {
    std::string name;
    std::string file;
};
using FunctionMap = std::map<uint32_t, MappedFunction>;
// The functions of a map file's text; lines not of that form are passed over.
FunctionMap parse_function_map(const std::string& text);

// "break at line 30 in function 0x1234, frame_base 0x3f00", with the function's name
// and file in place of its id when the map knows it ("in main (calc.c)"), and the
// source line when known.
std::string describe_break(const BreakReport& report, const std::vector<std::string>& source,
                           const MappedFunction* function = nullptr);
// Words of the data area from address, one per line in hex and signed decimal; an
// explanation when the range leaves the data area.
std::string examine(const BreakReport& report, uint32_t address, uint32_t count);

std::string help_text();

} // namespace orv::debugger
