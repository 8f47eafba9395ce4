// The assembler's debug information and the placing of debug files.
#include "lib/asm/debug_file.h"

#include <filesystem>
#include <map>

#include "lib/util/atomic_file.h"

namespace orv::assembler {

namespace fs = std::filesystem;

// replace_extension swaps the last extension or appends one where there is none, so "out/prog.orv"
// gives "out/prog.dbg" and "prog" gives "prog.dbg".
std::string debug_file_path(const std::string& program_path) {
    return fs::path(program_path).replace_extension(".dbg").string();
}

debuginfo::Source debug_source(const std::string& file) {
    // Both fields start as the normalized absolute path; place_debug_info() later rewrites only
    // the first one.
    const std::string absolute = fs::absolute(fs::path(file)).lexically_normal().string();
    return {absolute, absolute};
}

debuginfo::DebugInfo assembly_debug_info(const AssemblyResult& result) {
    debuginfo::DebugInfo info;
    info.program_hash = debuginfo::program_hash(
        std::string_view(reinterpret_cast<const char*>(result.image.data()), result.image.size()));
    // Maps each file name to its index in info.sources; a name listed twice keeps its first index,
    // so each file becomes one source.
    std::map<std::string, int32_t> source_of;
    for (const std::string& file : result.files) {
        if (source_of.count(file)) continue;
        source_of.emplace(file, static_cast<int32_t>(info.sources.size()));
        info.sources.push_back(debug_source(file));
    }
    for (const ListingEntry& entry : result.listing) {
        // Data lines and lines that produced no bytes get no line entry.
        if (!entry.instruction || entry.size == 0) continue;
        const auto source = source_of.find(entry.origin_file);
        if (source == source_of.end()) continue; // every line comes from a file read
        debuginfo::LineEntry line;
        line.low = entry.offset;
        line.high = entry.offset + entry.size;
        line.source = source->second;
        line.line = static_cast<uint32_t>(entry.origin_line);
        line.column = static_cast<uint32_t>(entry.origin_column);
        // The code of one macro use is one line: a statement where it begins.
        debuginfo::LineEntry* last = info.lines.empty() ? nullptr : &info.lines.back();
        // Two entries share a line only when source, line and column all match, which is the case
        // for every instruction that one macro use produced.
        const bool same_line = last && last->source == line.source && last->line == line.line &&
                               last->column == line.column;
        // Adjacent code from the same origin is merged: an entry covering 0x20 to 0x23 followed by
        // one at 0x23 of size 3 becomes 0x20 to 0x26; the same origin after a gap starts a new
        // entry that is not a statement.
        if (same_line && last->high == line.low) {
            last->high = line.high;
            continue;
        }
        line.statement = !same_line;
        info.lines.push_back(line);
    }
    for (const Label& label : result.labels)
        info.symbols.push_back({label.name, label.address, label.code});
    return info;
}

void place_debug_info(debuginfo::DebugInfo& info, const std::string& program_path,
                      const std::string& debug_path) {
    // Relative names are computed from the folder that will hold the debug file, so a tool can
    // find the program and sources from the file's own location.
    const fs::path folder = fs::absolute(fs::path(debug_path)).lexically_normal().parent_path();
    const auto relative = [&](const std::string& path) {
        const fs::path absolute = fs::absolute(fs::path(path)).lexically_normal();
        const fs::path from_folder = absolute.lexically_relative(folder);
        // lexically_relative gives an empty path when no relative path exists, such as across
        // different root names, and the absolute path is kept then.
        return from_folder.empty() ? absolute.string() : from_folder.string();
    };
    info.program = relative(program_path);
    for (debuginfo::Source& source : info.sources) source.path = relative(source.absolute);
}

bool write_debug_file(debuginfo::DebugInfo info, const char* tool, std::string_view producer,
                      const std::string& program_path) {
    // The producer is set on the caller's copy before placing, so the passed-in info is left
    // unchanged.
    info.producer = std::string(producer);
    const std::string path = debug_file_path(program_path);
    place_debug_info(info, program_path, path);
    return util::write_output(tool, path, debuginfo::write_json(info));
}

} // namespace orv::assembler
