// The shared command-line handling of the tools.
#include "lib/util/tool_main.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>

namespace orv::util {

std::optional<int> parse_command_line(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 prints help and version on standard output and returns 0 for them;
        // every other parse error is printed on standard error.
        return app.exit(error) == 0 ? STATUS_SUCCESS : STATUS_USAGE;
    }
    return std::nullopt;
}

int run_tool(const char* name, const std::function<int()>& tool) {
    try {
        return tool();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
        return STATUS_FAILURE;
    }
}

} // namespace orv::util
