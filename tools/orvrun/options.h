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
    std::string screenshot; // PNG of screen memory written at the end
    unsigned scale = 1;     // screenshot pixels per machine pixel, 1-16
    std::string font;       // font data file; empty: mrvsim.dat beside the executable
    std::string root;                             // machine files stay below it; empty: "."
    uint32_t instructions_per_second = 1'000'000; // virtual-clock counts per second
    std::string keys;                             // key script, see key_script.h
    std::string clock;                            // "YYYY-MM-DD HH:MM:SS" at virtual time 0
    std::string choose_file;                      // the file dialog's answer; empty: cancel
    bool trace = false;
    bool stats = false;
};

enum class ParseOutcome { Run, ExitSuccess, ExitUsage };

// Parses argv into options; prints help, version or the usage error itself.
ParseOutcome parse_options(int argc, char** argv, Options& options);

// Decimal or 0x-hex number; nullopt when the text is not one or exceeds max.
std::optional<uint64_t> parse_number(const std::string& text, uint64_t max);

} // namespace orv::run
