// What every command-line tool of the set does the same way: its exit statuses, the
// handling of its command line's errors and of failures nobody else caught.
#pragma once

#include <functional>
#include <optional>

namespace CLI {
class App;
}

namespace orv::util {

// Exit statuses. orvrun adds the statuses that say how a program run ended.
inline constexpr int STATUS_SUCCESS = 0;
inline constexpr int STATUS_FAILURE = 1;
inline constexpr int STATUS_USAGE = 2;

// The line that says so at the end of every tool's --help.
inline constexpr const char* EXIT_STATUS_HELP = "Exit status: 0 success, 1 failure, 2 usage error.";

// Parses the command line with app. nullopt: go on. Otherwise the tool ends with the
// returned status: STATUS_SUCCESS after --help or --version (printed on standard
// output), STATUS_USAGE after a usage error (printed on standard error with a hint
// to --help, as CLI11 prints it).
std::optional<int> parse_command_line(CLI::App& app, int argc, char** argv);

// A tool's main: runs `tool`, whose return value is the exit status. An exception
// that escapes it is reported on standard error as "NAME: what" and ends the tool
// with STATUS_FAILURE.
int run_tool(const char* name, const std::function<int()>& tool);

} // namespace orv::util
