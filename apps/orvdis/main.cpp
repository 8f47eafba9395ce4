// orvdis: writes an .orv program as assembly source.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/asm/disassembler.h"
#include "lib/asm/preprocessor.h"
#include "lib/util/atomic_file.h"
#include "lib/util/tool_main.h"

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
    app.footer(orv::util::EXIT_STATUS_HELP);
    if (const auto status = orv::util::parse_command_line(app, argc, argv)) return *status;
    // An unreadable file gives no content and is reported before any disassembly; otherwise the
    // read bytes are copied into a byte vector for the disassembler.
    const auto content = orv::assembler::read_file_from_disk(input);
    if (!content) {
        std::fprintf(stderr, "orvdis: %s: cannot read the file\n", input.c_str());
        return orv::util::STATUS_FAILURE;
    }
    const std::vector<uint8_t> image(content->begin(), content->end());
    options.name = input;
    const auto source = orv::assembler::disassemble(image, options);
    // The disassembler gives no source for an image it does not accept as a Morvane program, and
    // the message names the header it expects.
    if (!source) {
        std::fprintf(stderr,
                     "orvdis: %s: not a Morvane program (needs 16 bytes starting with "
                     "\"ORV\" and 0x12)\n",
                     input.c_str());
        return orv::util::STATUS_FAILURE;
    }
    // Without -o the source is written to standard output instead of a file.
    if (output.empty()) {
        std::fputs(source->c_str(), stdout);
        // The flush result decides the status, so a failed write to standard output, such as a
        // full disk or a closed pipe, gives a failure exit.
        return std::fflush(stdout) == 0 ? orv::util::STATUS_SUCCESS : orv::util::STATUS_FAILURE;
    }
    // The atomic writer returns an empty string on success and the reason text otherwise.
    const std::string failure = orv::util::write_file_atomically(output, *source);
    if (!failure.empty()) {
        std::fprintf(stderr, "orvdis: %s: %s\n", output.c_str(), failure.c_str());
        return orv::util::STATUS_FAILURE;
    }
    return orv::util::STATUS_SUCCESS;
}

} // namespace

// Only set-up failures throw, such as a C library without GBK support.
int main(int argc, char** argv) {
    return orv::util::run_tool("orvdis", [&] { return run(argc, argv); });
}
