// The simulator's command line. Switches are whole arguments: "/S" and "/W" take the
// decimal digits that follow them directly, and "/R" names the program with the rest
// of its argument and every argument after it. A plain argument names the program too.
// With "--dap" the simulator is a debug adapter: the client's launch request names the
// program, so none may be named here, and no launcher may be given. "--watch" needs a
// program named here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::frontend {

struct CommandLine {
    int32_t stop_mode = -1;             // "/S": 0 when no digit follows; -1 without it
    uint32_t launcher_port = 0;         // "/W": the launcher's loopback port; 0 = no launcher
    std::optional<std::string> program; // "/R" or a plain argument
    bool dap = false;                   // "--dap": a debug adapter on standard input and output
    std::string record; // "--record FILE": the session from the program's start
    std::string replay; // "--replay FILE": a recorded session shown in the window
    bool watch = false;                 // "--watch": reopen the program when its file changes
    bool show_help = false;
    bool show_version = false;
    std::string error; // not empty: the arguments are not usable; says why
};

// Parses the arguments after the program's own name.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

// The text of --help.
std::string usage_text();

} // namespace orv::frontend
