// Scripted key presses for the headless runner: "500:Down 1200:Enter+100 2000:A"
// presses Down at 500 ms of virtual time, Enter at 1200 ms for 100 ms, and so on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::run {

inline constexpr uint64_t DEFAULT_HOLD_MS = 50;

// The key names a script may use, as the error for an unknown one lists them.
inline constexpr const char* KEY_NAMES = "A-Z, 0-9, F1-F6, Up, Down, Left, Right, PageUp, "
                                         "PageDown, Enter, Esc, Space, Delete, Shift, Period";

struct ScriptedKey {
    uint8_t host_key; // virtual-key code
    uint64_t down_ms; // virtual time of the press
    uint64_t hold_ms; // how long it stays held
};

// The virtual-key code of a key name (A-Z, 0-9, F1-F6, Up, Down, Left, Right, PageUp,
// PageDown, Enter, Esc, Space, Delete, Shift, Period; letter case ignored), or 0.
uint8_t host_key_by_name(std::string_view name);

// Parses a script of TIME:NAME[+HOLD] items separated by spaces, tabs, newlines or
// commas, times in milliseconds; a hold is 1 ms or more. On an error returns nullopt
// and describes it in error.
std::optional<std::vector<ScriptedKey>> parse_key_script(std::string_view script,
                                                         std::string& error);

} // namespace orv::run
