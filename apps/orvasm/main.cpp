// orvasm: assembles a source file into an .orv program.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/asm/assembler.h"
#include "lib/asm/depfile.h"
#include "lib/util/atomic_file.h"

namespace {

bool write_or_report(const std::string& path, std::string_view data) {
    return orv::util::write_output("orvasm", path, data);
}

int run(int argc, char** argv) {
    std::string source, output, listing, depfile;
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
    app.add_option("-I", options.include_dirs,
                   "look for .include files in DIR too (after the including file's folder)")
        ->type_name("DIR")
        ->allow_extra_args(false);
    app.add_option("--depfile", depfile, "write the files read, as a make rule, for build systems")
        ->type_name("FILE");
    app.footer("Errors are printed as file:line:column: message; on any error no file is "
               "written and the exit status is 1.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help and version end with 0, every usage error with 1.
        return app.exit(error) == 0 ? 0 : 1;
    }
    if (output.empty()) output = std::filesystem::path(source).replace_extension(".orv").string();

    const auto result = orv::assembler::assemble_file(source, options);
    for (const auto& error : result.errors)
        std::fprintf(stderr, "%s\n", orv::assembler::format_diagnostic(error).c_str());
    if (!result.ok()) {
        std::fprintf(stderr, "orvasm: %zu error%s, no output written\n", result.errors.size(),
                     result.errors.size() == 1 ? "" : "s");
        return 1;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(result.image.data()),
                                 result.image.size());
    if (!write_or_report(output, bytes)) return 1;
    if (!listing.empty() && !write_or_report(listing, orv::assembler::format_listing(result)))
        return 1;
    if (!depfile.empty()) {
        if (!write_or_report(depfile, orv::assembler::make_dependency_rule(output, result.files)))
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
        std::fprintf(stderr, "%s: %s\n", "orvasm", e.what());
        return 1;
    }
}
