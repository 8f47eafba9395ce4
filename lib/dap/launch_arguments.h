// The launch request's arguments as both debug adapters (the runner's and the
// simulator's) read them: a value given as a string or as a number, and the reasons a
// launch is refused for the arguments they both take, so that the two say the same.
// What each adapter makes of a value (a root folder relative to where, a seed in which
// digits) is its own.
#pragma once

#include <optional>
#include <string>

#include "lib/dap/transport.h"

namespace orv::dap {

// A launch argument as text: a string as it is, a number (or any other value) as JSON
// writes it; nullopt when the argument is absent or null.
std::optional<std::string> launch_text(const Json& arguments, const char* name);

// "seed: not a number from 0 to 4294967295: TEXT".
std::string bad_seed(const std::string& text);

// "root: not a folder: TEXT".
std::string bad_root(const std::string& text);

} // namespace orv::dap
