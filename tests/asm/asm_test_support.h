// Helpers of the assembler tests: assembling text from memory, with included
// files served from a map instead of the disk.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "lib/asm/assembler.h"

namespace orv::assembler::test {

inline AssemblyResult assemble_text(const std::string& text,
                                    const std::map<std::string, std::string>& files = {}) {
    AssembleOptions options;
    options.reader = [files](const std::string& path) -> std::optional<std::string> {
        const auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
    return assemble(text, "test.s", options);
}

// The bytes after the 16-byte header.
inline std::vector<uint8_t> code_of(const AssemblyResult& result) {
    if (result.image.size() < 16) return {};
    return {result.image.begin() + 16, result.image.end()};
}

inline std::string all_errors(const AssemblyResult& result) {
    std::string out;
    for (const auto& e : result.errors) out += format_diagnostic(e) + "\n";
    return out;
}

} // namespace orv::assembler::test
