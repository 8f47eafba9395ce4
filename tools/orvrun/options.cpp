// Parsing the runner's command line.
#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orv::run {

namespace {

// The --help text. Its exit statuses are the ExitStatus values in main, and its scale range
// matches the checks in parse_options.
constexpr const char* kUsage = R"(usage: orvrun [OPTIONS] PROGRAM.orv
Runs a Morvane program without a window and reports how it ended.

  --steps N            execute at most N steps (calls of step), then stop
  --seed N             after machine initialisation, set the random seed to exactly N
                       (decimal or 0x-hex)
  --dump-memory FILE   at the end, write the 65536 bytes of machine memory
  --dump-state FILE    at the end, write one JSON object with the registers and run state
  --screenshot FILE    at the end, write screen memory as a 160 x 80 PNG
  --scale N            enlarge the screenshot N times (1-16, default 1)
  --font FILE          font data file (default: mrvsim.dat beside orvrun)
  --root DIR           the folder machine files are confined to (default: the current one)
  --ips N              steps per second of virtual time (default 1000000); display frames
                       come every 1/60 s of it, delays and key waits pass on it
  --keys SCRIPT        host key presses by virtual time in ms, e.g. "500:Down 1200:Enter+100
                       2000:A" (+D holds the key D ms, default 50); keys: A-Z, 0-9, F1-F6,
                       Up, Down, Left, Right, PageUp, PageDown, Enter, Esc, Space, Delete,
                       Shift, Period
  --clock TIME         the simulator's clock at the start, "YYYY-MM-DD HH:MM:SS"; it then
                       runs on virtual time (default: the present local time)
  --choose-file FILE   the file the file dialog answers with (default: it is cancelled)
  --trace              print each executed instruction (offset, mnemonic, operands) to stderr
  --stats              print the number of steps, the wall time and steps per second to stderr
  --help, --version

exit status: 0 the program ended (EXIT or EndProgram), 3 the step limit was reached while
it still runs, 4 it waits for a key and no scripted key is left, 1 usage or load error.
)";

// The options that consume the next argument. parse_options takes argv[i + 1] for exactly these
// names, and its final else treats any listed name not matched earlier as --dump-state, so each
// new entry here also needs its own branch there.
bool needs_value(const char* name) {
    static const char* const kWithValue[] = {
        "--steps", "--seed", "--dump-memory", "--dump-state", "--screenshot", "--scale", "--font",
        "--root",  "--ips",  "--keys",        "--clock",      "--choose-file"};
    for (const char* option : kWithValue)
        if (std::strcmp(option, name) == 0) return true;
    return false;
}

} // namespace

std::optional<uint64_t> parse_number(const std::string& text, uint64_t max) {
    // strtoull would accept a sign itself, so signs are rejected here first.
    if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
    // Hex needs at least one character after the prefix. "0x" alone is not taken as hex; in base
    // 10 it stops at 'x' and fails. "0x1F" gives 31.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = text.c_str() + (hex ? 2 : 0);
    if (*digits == '\0') return std::nullopt;
    // strtoull sets errno only on failure, such as ERANGE for a value beyond unsigned long long,
    // so it is cleared first.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(digits, &end, hex ? 16 : 10);
    // Every character must be a digit, and the value must not exceed max. With max 16, "17" and
    // "0x11" fail, "0x10" gives 16, and "12abc" fails at 'a'.
    if (errno != 0 || *end != '\0' || value > max) return std::nullopt;
    return value;
}

// Arguments are handled left to right, and help and version end parsing at once. So "orvrun
// --bogus --help" reports the unknown option, while "--help --bogus" prints the help.
ParseOutcome parse_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return ParseOutcome::ExitSuccess;
        }
        if (arg == "--version") {
            std::puts("orvrun 0.1.0");
            return ParseOutcome::ExitSuccess;
        }
        if (arg == "--trace") {
            options.trace = true;
            continue;
        }
        if (arg == "--stats") {
            options.stats = true;
            continue;
        }
        if (needs_value(arg.c_str())) {
            // A value option given as the last argument has nothing to take.
            if (i + 1 >= argc) {
                std::fprintf(stderr, "orvrun: %s needs a value\n", arg.c_str());
                return ParseOutcome::ExitUsage;
            }
            // The value is taken verbatim even when it starts with '-': "--dump-state --trace"
            // names the file --trace.
            const std::string value = argv[++i];
            if (arg == "--steps" || arg == "--seed") {
                // The seed is capped at 32 bits, so the cast to uint32_t below keeps every
                // accepted value. Steps may use the full 64-bit range; the default UINT64_MAX is
                // the largest limit.
                const auto number = parse_number(value, arg == "--seed" ? UINT32_MAX : UINT64_MAX);
                if (!number) {
                    std::fprintf(stderr, "orvrun: %s: not a valid number: %s\n", arg.c_str(),
                                 value.c_str());
                    return ParseOutcome::ExitUsage;
                }
                if (arg == "--steps")
                    options.max_steps = *number;
                else
                    options.seed = static_cast<uint32_t>(*number);
            } else if (arg == "--scale") {
                const auto number = parse_number(value, 16);
                // parse_number accepts 0, so it is rejected here, leaving 1 to 16 as in
                // SCREENSHOT_SCALE_MAX.
                if (!number || *number == 0) {
                    std::fprintf(stderr, "orvrun: --scale: not a number from 1 to 16: %s\n",
                                 value.c_str());
                    return ParseOutcome::ExitUsage;
                }
                options.scale = static_cast<unsigned>(*number);
            } else if (arg == "--screenshot") {
                options.screenshot = value;
            } else if (arg == "--ips") {
                const auto number = parse_number(value, UINT32_MAX);
                // Zero would pass parse_number, so it is rejected here; the rate must be at least
                // one.
                if (!number || *number == 0) {
                    std::fprintf(stderr, "orvrun: --ips: not a number from 1 to %u: %s\n",
                                 UINT32_MAX, value.c_str());
                    return ParseOutcome::ExitUsage;
                }
                options.instructions_per_second = static_cast<uint32_t>(*number);
            } else if (arg == "--root") {
                options.root = value;
            } else if (arg == "--keys") {
                options.keys = value;
            } else if (arg == "--clock") {
                options.clock = value;
            } else if (arg == "--choose-file") {
                options.choose_file = value;
            } else if (arg == "--font") {
                options.font = value;
            } else if (arg == "--dump-memory") {
                options.dump_memory = value;
            } else {
                options.dump_state = value;
            }
            continue;
        }
        // A lone "-" is not treated as an option and becomes the program path; any other unmatched
        // argument starting with '-' is an unknown option.
        if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "orvrun: unknown option %s (see --help)\n", arg.c_str());
            return ParseOutcome::ExitUsage;
        }
        // A second program path is an error; it does not replace the first.
        if (!options.program.empty()) {
            std::fprintf(stderr, "orvrun: only one program can be run\n");
            return ParseOutcome::ExitUsage;
        }
        options.program = arg;
    }
    // Options alone are not enough; a run needs a program.
    if (options.program.empty()) {
        std::fprintf(stderr, "orvrun: no program given (see --help)\n");
        return ParseOutcome::ExitUsage;
    }
    return ParseOutcome::Run;
}

} // namespace orv::run
