// Fuzz target: C source text for the compiler. Included files are refused, so
// only the text itself is read. A source that compiles gives a program image
// and assembly text that assembles to the same bytes; one that does not has
// error messages.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "lib/asm/assembler.h"
#include "lib/cc/compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > 20000) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    orv::cc::CompileOptions options;
    options.reader = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    const auto result = orv::cc::compile(text, "fuzz.c", options);
    if (!result.ok) {
        if (result.messages.empty() || result.errors == 0) {
            std::fprintf(stderr, "refused without an error message\n");
            std::abort();
        }
        return 0;
    }
    const auto again = orv::assembler::assemble(result.assembly, "fuzz.s");
    if (!again.ok() || again.image != result.image) {
        std::fprintf(stderr, "the assembly text does not give the program's bytes\n");
        std::abort();
    }
    return 0;
}
