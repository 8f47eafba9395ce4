// orvasm: assembles a source file into an .orv program.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/asm/assembler.h"
#include "lib/asm/debug_file.h"
#include "lib/asm/depfile.h"
#include "lib/util/atomic_file.h"
#include "lib/util/tool_main.h"

namespace {

// Writes data to path through write_output under the tool name orvasm; a false return makes each
// caller in run return STATUS_FAILURE at once, so the files after it are not written.
bool write_or_report(const std::string& path, std::string_view data) {
    return orv::util::write_output("orvasm", path, data);
}

// Parses the options, assembles SOURCE and prints every diagnostic; only when there are no errors
// does it write the program, then the debug file (-g), the listing and the depfile, in that order,
// returning the process exit status.
int run(int argc, char** argv) {
    std::string source, output, listing, depfile;
    bool debug = false;
    orv::assembler::AssembleOptions options;
    CLI::App app("Assembles a Morvane program. Without -o the output is SOURCE with the "
                 "extension .orv.",
                 "orvasm");
    app.set_version_flag("--version", "orvasm " ORV_VERSION);
    app.add_option("SOURCE.s", source, "the assembly source file")->required();
    app.add_option("-o", output, "the program file to write")->type_name("FILE");
    app.add_option("--listing", listing,
                   "also write a listing: offset, bytes and source line of every line")
        ->type_name("FILE");
    app.add_flag("-g", debug,
                 "also write debug information, OUT.dbg: the source line of every "
                 "instruction and every label (docs/debug-info.md)");
    // allow_extra_args(false) makes each -I take exactly one DIR, so several folders need -I
    // repeated, as in -I lib -I inc.
    app.add_option("-I", options.include_dirs,
                   "look for .include files in DIR too (after the including file's folder)")
        ->type_name("DIR")
        ->allow_extra_args(false);
    app.add_option("--depfile", depfile, "write the files read, as a make rule, for build systems")
        ->type_name("FILE");
    app.footer(std::string("Errors are printed as file:line:column: error: message; on any "
                           "error no file is written.\n") +
               orv::util::EXIT_STATUS_HELP);
    // A status from parse_command_line ends run with it; only when none comes back are the options
    // set and assembling goes on.
    if (const auto status = orv::util::parse_command_line(app, argc, argv)) return *status;
    // With no -o the output sits beside the source: prog/a.s gives prog/a.orv, and a source
    // without an extension gets .orv appended.
    if (output.empty()) output = std::filesystem::path(source).replace_extension(".orv").string();

    const auto result = orv::assembler::assemble_file(source, options);
    for (const auto& error : result.errors)
        std::fprintf(stderr, "%s\n", orv::assembler::format_diagnostic(error).c_str());
    // The count comes after the messages; one error reads "1 error", three read "3 errors".
    if (!result.ok()) {
        std::fprintf(stderr, "orvasm: %zu error%s, no output written\n", result.errors.size(),
                     result.errors.size() == 1 ? "" : "s");
        return orv::util::STATUS_FAILURE;
    }
    // A non-owning view over the image bytes; result stays alive until every write below has
    // ended.
    const std::string_view bytes(reinterpret_cast<const char*>(result.image.data()),
                                 result.image.size());
    if (!write_or_report(output, bytes)) return orv::util::STATUS_FAILURE;
    if (debug && !orv::assembler::write_debug_file(orv::assembler::assembly_debug_info(result),
                                                   "orvasm", "orvasm " ORV_VERSION, output))
        return orv::util::STATUS_FAILURE;
    if (!listing.empty() && !write_or_report(listing, orv::assembler::format_listing(result)))
        return orv::util::STATUS_FAILURE;
    // The rule names output as its target and result.files, the files read while assembling, as
    // what it depends on.
    if (!depfile.empty() &&
        !write_or_report(depfile, orv::assembler::make_dependency_rule(output, result.files)))
        return orv::util::STATUS_FAILURE;
    return orv::util::STATUS_SUCCESS;
}

} // namespace

// Only set-up failures throw, such as a C library without GBK support.
int main(int argc, char** argv) {
    return orv::util::run_tool("orvasm", [&] { return run(argc, argv); });
}
