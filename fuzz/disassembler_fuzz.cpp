// Fuzz target: a program image for the disassembler. Whatever it accepts must
// assemble back to exactly the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "lib/asm/assembler.h"
#include "lib/asm/disassembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::vector<uint8_t> image(data, data + size);
    const auto source = orv::assembler::disassemble(image);
    // A refusal is a failure only when is_program_image accepts the bytes; any other input may be
    // refused.
    if (!source) {
        if (orv::assembler::is_program_image(image)) {
            std::fprintf(stderr, "a program image was refused\n");
            std::abort();
        }
        return 0;
    }
    // The disassembly must assemble without errors.
    const auto result = orv::assembler::assemble(*source, "round_trip.s");
    if (!result.ok()) {
        std::fprintf(stderr, "the disassembly does not assemble:\n%s\n", source->c_str());
        // Each assembler error is printed under the source with its line, so a failing input can
        // be read off the log.
        for (const auto& error : result.errors)
            std::fprintf(stderr, "line %d: %s\n", error.line, error.message.c_str());
        std::abort();
    }
    // Every byte must come back unchanged, not just an equivalent program.
    if (result.image != image) {
        std::fprintf(stderr, "the disassembly assembles to other bytes:\n%s\n", source->c_str());
        std::abort();
    }
    return 0;
}
