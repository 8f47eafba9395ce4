// Writing a tool's output file so that it appears only when complete: the data
// goes to a temporary file beside it, which is then renamed into place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv::assembler {

// Returns an empty string on success, otherwise the reason of the failure; the
// target is then left as it was.
std::string write_file_atomically(const std::string& path, std::string_view data);

// write_file_atomically, with a failure reported on stderr as "TOOL: PATH: reason".
bool write_output(const char* tool, const std::string& path, std::string_view data);

// The make rule "TARGET: FILE..." of a --depfile, names escaped as make needs them.
std::string make_dependency_rule(const std::string& target, const std::vector<std::string>& files);

} // namespace orv::assembler
