// Fuzz target: the simulator's command line, arguments separated by zero bytes.
// Memory safety only: any arguments, any result.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "apps/pelliard/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    while (at <= input.size() && size) {
        std::size_t end = input.find('\0', at);
        if (end == std::string_view::npos) end = input.size();
        arguments.emplace_back(input.substr(at, end - at));
        at = end + 1;
    }
    const auto line = orv::frontend::parse_command_line(arguments);
    (void)line.error.size();
    return 0;
}
