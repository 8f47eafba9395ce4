/*
 * Finds the debug file beside a program by swapping the program's extension for .dbg, loads it,
 * and checks it against a hash of the program's bytes. A missing file is not an error: it yields
 * empty information and a console note. A file that is present but fails to load yields nullopt,
 * with the path and the loader's reason in error. A hash mismatch only adds a note. The Server is
 * used only to send those notes as output events.
 */
#include "lib/dap/program_debug_info.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/dap/server.h"

namespace orv::dap {

std::optional<debuginfo::DebugInfo> program_debug_info(const std::string& program, Server& server,
                                                       std::string& error) {
    std::filesystem::path debug_file(program);
    debug_file.replace_extension(".dbg");
    std::error_code exists_error;
    // An error while testing for the file counts as no file, so the launch goes on with empty
    // information.
    if (!std::filesystem::exists(debug_file, exists_error)) {
        server.output("no debug information (" + debug_file.string() +
                      "): build with -g for source lines and variables\n");
        return debuginfo::DebugInfo{};
    }
    std::string why;
    std::optional<debuginfo::DebugInfo> info = debuginfo::load(debug_file.string(), why);
    if (!info) {
        error = debug_file.string() + ": " + why;
        return std::nullopt;
    }
    std::ifstream file(program, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // If the program cannot be opened, file is false and the hash check is skipped, so no mismatch
    // note is sent.
    if (file && debuginfo::program_hash(bytes.str()) != info->program_hash)
        server.output(debug_file.string() +
                      " was written for another build of the program: lines and variables "
                      "may be wrong\n");
    return info;
}

} // namespace orv::dap
