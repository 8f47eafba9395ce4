// orvdis: writes an .orv program as assembly source.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "disassembler.h"
#include "output_file.h"
#include "preprocessor.h"

namespace {

constexpr const char* kUsage = R"(usage: orvdis PROGRAM.orv [-o OUT.s] [--listing]
Disassembles a Morvane program into source that orvasm turns back into the same bytes.
Without -o the source goes to standard output.

  -o FILE      the source file to write
  --listing    show the offset and bytes of each instruction in a comment beside it
  --help, --version
)";

} // namespace

namespace {

int run(int argc, char** argv) {
    std::string input, output;
    orv::assembler::DisassembleOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts("orvdis 0.1.0");
            return 0;
        }
        // -o is the only option that takes a value; --listing is a plain flag.
        if (arg == "-o") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "orvdis: -o needs a value\n%s", kUsage);
                return 1;
            }
            output = argv[++i];
        } else if (arg == "--listing") {
            options.listing = true;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "orvdis: unknown option %s\n%s", arg.c_str(), kUsage);
            return 1;
        } else if (input.empty()) {
            input = arg;
        } else {
            std::fprintf(stderr, "orvdis: more than one program given\n%s", kUsage);
            return 1;
        }
    }
    if (input.empty()) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const auto content = orv::assembler::read_file_from_disk(input);
    if (!content) {
        std::fprintf(stderr, "orvdis: %s: cannot read the file\n", input.c_str());
        return 1;
    }
    // The file is read as a string and then copied byte for byte into the image vector that
    // disassemble takes.
    const std::vector<uint8_t> image(content->begin(), content->end());
    // The input path is passed along in the options as the program's name.
    options.name = input;
    const auto source = orv::assembler::disassemble(image, options);
    // A nullopt result means the image was not recognised; the message states the header the
    // disassembler expects.
    if (!source) {
        std::fprintf(stderr,
                     "orvdis: %s: not a Morvane program (needs 16 bytes starting with "
                     "\"ORV\" and 0x12)\n",
                     input.c_str());
        return 1;
    }
    if (output.empty()) {
        std::fputs(source->c_str(), stdout);
        // The exit status follows fflush, so a failed write to stdout, such as a full disk, ends
        // with status 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Written through a temporary file, so on failure an existing file at output is left as it
    // was.
    const std::string failure = orv::assembler::write_file_atomically(output, *source);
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
