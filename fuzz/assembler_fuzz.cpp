// Fuzz target: assembly source text. Included files are refused, so only the text
// itself is read. A source that assembles gives a program image.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "lib/asm/assembler.h"
#include "lib/asm/disassembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    orv::assembler::AssembleOptions options;
    options.reader = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    const auto result = orv::assembler::assemble(text, "fuzz.s", options);
    if (result.ok() && !orv::assembler::is_program_image(result.image)) {
        std::fprintf(stderr, "assembled without errors but the image has no header\n");
        std::abort();
    }
    return 0;
}
