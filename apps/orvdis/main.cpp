// orvdis: writes an .orv program as assembly source.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "lib/asm/disassembler.h"
#include "lib/asm/preprocessor.h"
#include "lib/util/atomic_file.h"

namespace {

int run(int argc, char** argv) {
    std::string input, output;
    orv::assembler::DisassembleOptions options;
    CLI::App app("Disassembles a Morvane program into source that orvasm turns back into the "
                 "same bytes. Without -o the source goes to standard output.",
                 "orvdis");
    app.set_version_flag("--version", "orvdis " ORV_VERSION);
    app.add_option("PROGRAM.orv", input, "the program to disassemble")->required();
    app.add_option("-o", output, "the source file to write")->type_name("FILE");
    app.add_flag("--listing", options.listing,
                 "show the offset and bytes of each instruction in a comment beside it");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help and version end with 0, every usage error with 1.
        return app.exit(error) == 0 ? 0 : 1;
    }
    const auto content = orv::assembler::read_file_from_disk(input);
    if (!content) {
        std::fprintf(stderr, "orvdis: %s: cannot read the file\n", input.c_str());
        return 1;
    }
    const std::vector<uint8_t> image(content->begin(), content->end());
    options.name = input;
    const auto source = orv::assembler::disassemble(image, options);
    if (!source) {
        std::fprintf(stderr,
                     "orvdis: %s: not a Morvane program (needs 16 bytes starting with "
                     "\"ORV\" and 0x12)\n",
                     input.c_str());
        return 1;
    }
    if (output.empty()) {
        std::fputs(source->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const std::string failure = orv::util::write_file_atomically(output, *source);
    if (!failure.empty()) {
        std::fprintf(stderr, "orvdis: %s: %s\n", output.c_str(), failure.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        // Only set-up failures land here, such as a C library without GBK support.
        std::fprintf(stderr, "%s: %s\n", "orvdis", e.what());
        return 1;
    }
}
