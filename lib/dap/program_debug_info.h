// The debug information a launch finds beside its program, as both debug adapters (the
// runner's and the simulator's) read it.
#pragma once

#include <optional>
#include <string>

#include "lib/debuginfo/debug_info.h"

namespace orv::dap {

class Server;

// NAME.dbg beside the program NAME.orv. Without that file: empty information (then only
// code addresses, registers and memory can be shown) and a note in the client's
// console; a note too when it was written for another build of the program. nullopt,
// with the reason in error, when the file is there but cannot be read.
std::optional<debuginfo::DebugInfo> program_debug_info(const std::string& program, Server& server,
                                                       std::string& error);

} // namespace orv::dap
