// Parsing the runner's key scripts.
#include "lib/headless/key_script.h"

#include <cctype>

namespace orv::run {

namespace {

struct NamedKey {
    std::string_view name;
    uint8_t host_key;
};

// Names are matched exactly against the lowercased script name, so table entries must stay
// lowercase.
constexpr NamedKey kNamedKeys[] = {
    {"up", 0x26},       {"down", 0x28},   {"left", 0x25}, {"right", 0x27}, {"pageup", 0x21},
    {"pagedown", 0x22}, {"enter", 0x0D},  {"esc", 0x1B},  {"space", 0x20}, {"delete", 0x2E},
    {"shift", 0x10},    {"period", 0xBE}, {"f1", 0x70},   {"f2", 0x71},    {"f3", 0x72},
    {"f4", 0x73},       {"f5", 0x74},     {"f6", 0x75},
};

// Milliseconds: decimal digits, at most 2^32 - 1 so that they scale to counts safely.
std::optional<uint64_t> parse_ms(std::string_view text) {
    // Ten digits at most keep the value below 10^10, so the loop cannot overflow 64 bits before
    // the 32-bit limit is checked.
    if (text.empty() || text.size() > 10) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) return std::nullopt;
    return value;
}

} // namespace

uint8_t host_key_by_name(std::string_view name) {
    // A single character maps to its uppercase ASCII code when it is a letter or digit, so "a" and
    // "A" give the same key; any other single character gives 0.
    if (name.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(std::toupper(name[0]));
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
        return 0;
    }
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedKey& key : kNamedKeys)
        if (key.name == lower) return key.host_key;
    return 0;
}

std::optional<std::vector<ScriptedKey>> parse_key_script(std::string_view script,
                                                         std::string& error) {
    std::vector<ScriptedKey> keys;
    std::size_t at = 0;
    while (at < script.size()) {
        // Separators are skipped one at a time, so runs of them and leading or trailing ones yield
        // no empty items.
        if (script[at] == ' ' || script[at] == ',' || script[at] == '\t' || script[at] == '\n') {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < script.size() && script[end] != ' ' && script[end] != ',' &&
               script[end] != '\t' && script[end] != '\n')
            ++end;
        const std::string_view item = script.substr(at, end - at);
        at = end;

        const std::size_t colon = item.find(':');
        const std::size_t plus = item.find('+');
        // Only the first ':' and the first '+' count; a '+' before the colon makes the item
        // malformed.
        if (colon == std::string_view::npos || (plus != std::string_view::npos && plus < colon)) {
            error = "expected TIME:KEY or TIME:KEY+HOLD, got \"" + std::string(item) + "\"";
            return std::nullopt;
        }
        // The name lies between the colon and the plus: "1200:Enter+100" has its colon at 4 and
        // its plus at 10, so the name is substr(5, 5) = "Enter".
        const std::string_view name =
            item.substr(colon + 1, plus == std::string_view::npos ? item.npos : plus - colon - 1);
        const std::optional<uint64_t> down = parse_ms(item.substr(0, colon));
        const std::optional<uint64_t> hold = plus == std::string_view::npos
                                                 ? std::optional<uint64_t>(DEFAULT_HOLD_MS)
                                                 : parse_ms(item.substr(plus + 1));
        const uint8_t host_key = host_key_by_name(name);
        // Time errors are reported before a zero hold or an unknown key, so "x:Foo" names the bad
        // time.
        if (!down || !hold) {
            error = "not a time in milliseconds in \"" + std::string(item) + "\"";
            return std::nullopt;
        }
        if (*hold == 0) {
            error = "a key must be held 1 ms or more in \"" + std::string(item) + "\"";
            return std::nullopt;
        }
        if (host_key == 0) {
            error = "unknown key \"" + std::string(name) + "\"; the keys are " + KEY_NAMES;
            return std::nullopt;
        }
        // Keys keep script order with no sorting, and overlapping or repeated presses are all
        // kept.
        keys.push_back({host_key, *down, *hold});
    }
    return keys;
}

} // namespace orv::run
