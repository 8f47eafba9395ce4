// Commands and the display of breaks.
#include "apps/orvdbg/commands.h"

#include <cinttypes>
#include <cstdio>
#include <sstream>

#include "vm/memory_map.h"

namespace orv::debugger {

namespace {

std::optional<uint32_t> parse_number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    try {
        std::size_t used = 0;
        const unsigned long long value = std::stoull(text, &used, 0); // 0x.. or decimal
        if (used != text.size() || value > 0xFFFFFFFFull) return std::nullopt;
        return static_cast<uint32_t>(value);
    } catch (...) {
        return std::nullopt;
    }
}

std::string format(const char* pattern, auto... values) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

// "0x2000-0x6fff": the data area as the commands name it.
std::string data_area_range() {
    return format("0x%04x-0x%04x", unsigned(DATA_AREA), unsigned(DATA_AREA_END - 1));
}

} // namespace

Parsed parse_command(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    std::vector<std::string> words;
    while (in >> word) words.push_back(word);
    if (words.empty()) return {std::nullopt, "type a command; h lists them"};
    const std::string& name = words[0];
    const auto arguments = words.size() - 1;
    const auto simple = [&](CommandKind kind) -> Parsed {
        if (arguments != 0) return {std::nullopt, name + " takes nothing after it"};
        return {Command{kind}, {}};
    };
    if (name == "c") return simple(CommandKind::Continue);
    if (name == "n") return simple(CommandKind::NextLine);
    if (name == "o") return simple(CommandKind::NextLineHere);
    if (name == "q") return simple(CommandKind::Quit);
    if (name == "h" || name == "help" || name == "?") return simple(CommandKind::Help);
    if (name == "b") {
        const std::optional<uint32_t> line = arguments == 1 ? parse_number(words[1]) : std::nullopt;
        if (!line || *line == 0 || *line > 0xFFFFFF)
            return {std::nullopt, "b needs a line number from 1 to 16777215"};
        Command command{CommandKind::RunToLine};
        command.line = *line;
        return {command, {}};
    }
    if (name == "x") {
        if (arguments < 1 || arguments > 2) return {std::nullopt, "x needs ADDRESS [COUNT]"};
        const std::optional<uint32_t> address = parse_number(words[1]);
        const std::optional<uint32_t> count = arguments == 2 ? parse_number(words[2]) : 4u;
        if (!address || !count || *count == 0 || *count > 1024)
            return {std::nullopt,
                    "x needs an address (" + data_area_range() + ") and a count of 1-1024"};
        Command command{CommandKind::Examine};
        command.address = *address;
        command.count = *count;
        return {command, {}};
    }
    return {std::nullopt, "unknown command \"" + name + "\"; h lists the commands"};
}

std::optional<int32_t> resume_mode(const Command& command) {
    switch (command.kind) {
    case CommandKind::Continue: return -1;
    case CommandKind::NextLine: return -2;
    case CommandKind::NextLineHere: return 0;
    case CommandKind::RunToLine: return static_cast<int32_t>(command.line);
    default: return std::nullopt;
    }
}

FunctionMap parse_function_map(const std::string& text) {
    FunctionMap map;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, name;
        if (!(fields >> id >> name)) continue;
        const std::optional<uint32_t> number = parse_number(id);
        if (!number || *number > 0xFFFF) continue;
        std::string file;
        std::getline(fields >> std::ws, file); // the rest: a file name may hold spaces
        map[*number] = {name, file};
    }
    return map;
}

std::string describe_break(const BreakReport& report, const std::vector<std::string>& source,
                           const MappedFunction* function) {
    std::string where = format("function 0x%04" PRIx32, report.word >> 16);
    if (function) {
        where = function->name;
        if (!function->file.empty()) {
            const std::size_t slash = function->file.find_last_of('/');
            where += " (" + function->file.substr(slash == std::string::npos ? 0 : slash + 1) + ")";
        }
    }
    std::string text = format("break at line %" PRIu32 " in ", report.line) + where +
                       format(", frame_base 0x%04" PRIx32 "\n", report.word & 0xFFFF);
    if (report.line >= 1 && report.line <= source.size())
        text += format("%6" PRIu32 " | ", report.line) + source[report.line - 1] + "\n";
    return text;
}

std::string examine(const BreakReport& report, uint32_t address, uint32_t count) {
    if (address < DATA_AREA || address + 4ull * count > DATA_AREA_END)
        return "the data area is " + data_area_range() +
               format(": %" PRIu32 " words from 0x%04" PRIx32 " leave it\n", count, address);
    if (report.data.size() < DATA_AREA_SIZE) return "no data report yet\n";
    std::string text;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = address + 4 * i;
        const uint8_t* bytes = &report.data[at - DATA_AREA];
        const uint32_t value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                               uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
        text += format("0x%04" PRIx32 ": 0x%08" PRIx32 " %11" PRId32 "\n", at, value,
                       static_cast<int32_t>(value));
    }
    return text;
}

std::string help_text() {
    return "c            continue to the end (no more breaks)\n"
           "n            next line, in any function\n"
           "o            next line of this function (calls run through)\n"
           "b LINE       run to that line\n"
           "x ADDR [N]   show N words (default 4) of the data area from ADDR (" +
           data_area_range() +
           ")\n"
           "q            quit: end the simulator\n"
           "h            this list\n";
}

} // namespace orv::debugger
