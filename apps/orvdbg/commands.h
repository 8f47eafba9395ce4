// What the debugger's user types at its prompt: commands in the form gdb users know
// (break, next, print, x/N ...), with their short forms and the older one-letter
// commands (o, b LINE, x ADDR N) that keep their meaning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::debugger {

enum class CommandKind {
    Break,          // break LOCATION [if CONDITION]
    TemporaryBreak, // tbreak LOCATION [if CONDITION]: removed at its first stop
    Delete,         // delete [N...]: the numbered breakpoints, or all
    InfoBreakpoints,
    Watch, // watch EXPRESSION
    Continue,
    Next,
    Step,
    Finish,
    StepInstruction,
    NextInstruction,
    Advance, // advance LOCATION: runs to it (a temporary breakpoint and continue)
    Backtrace,
    Frame, // frame [N]
    Up,
    Down,
    Print,       // print EXPRESSION
    SetVariable, // set var NAME = VALUE
    InfoLocals,
    InfoArgs,
    InfoGlobals,
    InfoRegisters,
    Examine,     // x/N[FORMAT] ADDRESS, or the older x ADDRESS [N]
    Disassemble, // disassemble [ADDRESS] [N]
    List,        // list [LINE | FILE:LINE]
    Run,
    Quit,
    Help,
};

enum class LocationKind { Line, Function, Address };

// A place in the program: FILE:LINE, LINE (of the current file), FUNCTION, *ADDRESS.
struct Location {
    LocationKind kind = LocationKind::Line;
    std::string file; // Line: empty for the file the program stopped in
    uint32_t line = 0;
    std::string function;
    uint32_t address = 0;
};

struct Command {
    CommandKind kind = CommandKind::Help;
    std::optional<Location> location; // Break, TemporaryBreak, Advance, List
    std::string condition;            // Break, TemporaryBreak: the C expression after "if"
    std::string expression;           // Watch, Print, SetVariable ("x = 5"), Examine
    std::vector<int> numbers;         // Delete
    std::optional<int> number;        // Frame, Up, Down, Backtrace: N
    std::optional<uint32_t> address;  // Examine (when a number), Disassemble
    uint32_t count = 0;               // Examine (units), Disassemble (instructions)
    char format = 'x';                // Examine: 'x' words in hex and decimal, 'b' bytes

    static Command of(CommandKind kind) {
        Command command;
        command.kind = kind;
        return command;
    }
};

// One line of input; an error message instead when it is not a command.
struct Parsed {
    std::optional<Command> command;
    std::string error;
};
Parsed parse_command(const std::string& text);

// A number as the commands take them: decimal or 0x hexadecimal, at most 32 bits.
std::optional<uint32_t> parse_number(const std::string& text);

std::string help_text();

} // namespace orv::debugger
