// Files the tools ship with (the font file, morvane.h): beside the executable in a
// build tree, or in the data folder of an installed copy (PREFIX/share/pelliard for
// PREFIX/bin/TOOL).
#pragma once

#include <string>
#include <string_view>

namespace orv::util {

// NAME beside the running executable when it is there, else in the installed data
// folder when it is there, else the path beside the executable (or NAME alone when
// the executable cannot be found), for a message that names where it was looked for.
std::string installed_file(std::string_view name);

} // namespace orv::util
