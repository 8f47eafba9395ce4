// refgen: writes docs/reference.md from the hand-written sources and the machine's
// own tables, or checks that the committed manual is what it would write.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "generators/refgen/reference.h"
#include "lib/util/atomic_file.h"
#include "lib/util/tool_main.h"

namespace {

int run(int argc, char** argv) {
    std::string docs_dir, output;
    bool check = false;
    CLI::App app("Builds the reference manual from DOCS_DIR/reference.in.md, "
                 "DOCS_DIR/reference/*.txt and the machine's opcode, system-function and key "
                 "tables.",
                 "refgen");
    app.set_version_flag("--version", "refgen " ORV_VERSION);
    // The one positional argument; the three source files are read from inside this folder.
    app.add_option("DOCS_DIR", docs_dir, "the docs folder")->required();
    app.add_option("-o", output, "where to write it (default: DOCS_DIR/reference.md)")
        ->type_name("FILE");
    app.add_flag("--check", check,
                 "write nothing; exit 1 when FILE differs from what would be written");
    app.footer(orv::util::EXIT_STATUS_HELP);
    if (const auto status = orv::util::parse_command_line(app, argc, argv)) return *status;
    // Without -o, the manual goes beside its sources under the name MANUAL_OUTPUT gives.
    if (output.empty()) output = docs_dir + "/" + std::string(orv::refgen::MANUAL_OUTPUT);

    orv::refgen::Sources sources;
    std::string error;
    if (!orv::refgen::read_sources(docs_dir, sources, error)) {
        std::fprintf(stderr, "refgen: %s\n", error.c_str());
        return orv::util::STATUS_FAILURE;
    }
    const orv::refgen::Result result = orv::refgen::generate(sources);
    // Every error is printed before the count, so one run shows all problems in the sources, and
    // nothing is written while any remain.
    for (const std::string& message : result.errors) std::fprintf(stderr, "%s\n", message.c_str());
    if (!result.errors.empty()) {
        std::fprintf(stderr, "refgen: %zu errors, nothing written\n", result.errors.size());
        return orv::util::STATUS_FAILURE;
    }
    // Check mode never writes; it only compares the committed file with the text generate
    // produced.
    if (check) {
        // Binary mode compares the bytes exactly, so a change of line endings also counts as out
        // of date; a file that cannot be opened leaves in failed and counts as out of date too.
        std::ifstream in(output, std::ios::binary);
        std::ostringstream committed;
        committed << in.rdbuf();
        if (!in || committed.str() != result.markdown) {
            std::fprintf(stderr, "refgen: %s is out of date; run: %s\n", output.c_str(),
                         std::string(orv::refgen::REGENERATE_COMMAND).c_str());
            return orv::util::STATUS_FAILURE;
        }
        return orv::util::STATUS_SUCCESS;
    }
    // An empty return means the write succeeded, as in the other generators.
    if (!orv::util::write_file_atomically(output, result.markdown).empty()) {
        std::fprintf(stderr, "refgen: cannot write %s\n", output.c_str());
        return orv::util::STATUS_FAILURE;
    }
    return orv::util::STATUS_SUCCESS;
}

} // namespace

int main(int argc, char** argv) {
    return orv::util::run_tool("refgen", [&] { return run(argc, argv); });
}
