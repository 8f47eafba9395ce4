// Command line of the headless runner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orv::run {

struct Options {
    std::string program;
    uint64_t max_steps = UINT64_MAX;
    std::optional<uint32_t> seed;
    std::string dump_memory;
    std::string dump_state;
    std::string font; // font data file; empty: mrvsim.dat beside the executable
    bool trace = false;
    bool stats = false;
};

enum class ParseOutcome { Run, ExitSuccess, ExitUsage };

// Parses argv into options; prints help, version or the usage error itself.
ParseOutcome parse_options(int argc, char** argv, Options& options);

// Decimal or 0x-hex number; nullopt when the text is not one or exceeds max.
std::optional<uint64_t> parse_number(const std::string& text, uint64_t max);

} // namespace orv::run
