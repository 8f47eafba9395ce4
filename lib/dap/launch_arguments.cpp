/*
 * Turns a named launch argument into text whatever its JSON type, and words the shared refusals
 * for a bad seed or root folder.
 */
#include "lib/dap/launch_arguments.h"

namespace orv::dap {

std::optional<std::string> launch_text(const Json& arguments, const char* name) {
    const auto it = arguments.find(name);
    if (it == arguments.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    // Numbers, booleans, arrays and objects come back as their JSON text, so 42 becomes "42".
    return it->dump();
}

std::string bad_seed(const std::string& text) {
    return "seed: not a number from 0 to 4294967295: " + text;
}

std::string bad_root(const std::string& text) { return "root: not a folder: " + text; }

} // namespace orv::dap
