// Writing a tool's output file so that it appears only when complete: the data
// goes to a temporary file beside it, which is then renamed into place.
#pragma once

#include <string>
#include <string_view>

namespace orv::assembler {

// Returns an empty string on success, otherwise the reason of the failure; the
// target is then left as it was.
std::string write_file_atomically(const std::string& path, std::string_view data);

} // namespace orv::assembler
