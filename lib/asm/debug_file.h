// Debug information as the assembler and the compiler write it beside a program
// (-g): NAME.dbg for NAME.orv, its sources named relative to the debug file's folder.
#pragma once

#include <string>
#include <string_view>

#include "lib/asm/assembler.h"
#include "lib/debuginfo/debug_info.h"

namespace orv::assembler {

// NAME.dbg beside the program NAME.orv (whatever the program's extension).
std::string debug_file_path(const std::string& program_path);

// A source of debug information for a file as the tools read it: both paths are its
// absolute path until place_debug_info() names it from the debug file's folder.
debuginfo::Source debug_source(const std::string& file);

// The debug information of an assembled program: every file read (the main file
// first, then included ones) as a source, a statement line entry for every line that
// holds an instruction, every label and .space name as a symbol, and the hash of the
// image. The result must be ok().
debuginfo::DebugInfo assembly_debug_info(const AssemblyResult& result);

// Ties debug information to where it is written: `program` becomes the program
// file's path and every source's `path` its absolute path, both relative to the
// folder of `debug_path` (the absolute path where no relative one exists).
void place_debug_info(debuginfo::DebugInfo& info, const std::string& program_path,
                      const std::string& debug_path);

// Writes a program's debug information beside it (debug_file_path) from a tool: names
// the producer, places the paths and writes the file; on a failure the tool reports it
// (util::write_output) and false is returned.
bool write_debug_file(debuginfo::DebugInfo info, const char* tool, std::string_view producer,
                      const std::string& program_path);

} // namespace orv::assembler
