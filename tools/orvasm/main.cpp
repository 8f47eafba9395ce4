// orvasm: assembles a source file into an .orv program.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "assembler.h"
#include "output_file.h"

namespace {

constexpr const char* kUsage =
    R"(usage: orvasm SOURCE.s [-o OUT.orv] [--listing FILE] [-I DIR]... [--depfile FILE]
Assembles a Morvane program. Without -o the output is SOURCE with the extension .orv.

  -o FILE          the program file to write
  --listing FILE   also write a listing: offset, bytes and source line of every line
  -I DIR           look for .include files in DIR too (after the including file's folder)
  --depfile FILE   write the files read, as a make rule, for build systems
  --help, --version

Errors are printed as file:line:column: message; on any error no file is written
and the exit status is 1.
)";

std::string escape_for_make(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '\\') out += '\\';
        if (c == '$') out += '$';
        out += c;
    }
    return out;
}

// Returns true when the atomic write succeeded; otherwise it prints "orvasm: PATH: reason" and
// returns false.
bool write_or_report(const std::string& path, std::string_view data) {
    const std::string failure = orv::assembler::write_file_atomically(path, data);
    if (failure.empty()) return true;
    std::fprintf(stderr, "orvasm: %s: %s\n", path.c_str(), failure.c_str());
    return false;
}

} // namespace

namespace {

int run(int argc, char** argv) {
    std::string source, output, listing, depfile;
    orv::assembler::AssembleOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // has_value is computed before any ++i, so it always refers to the argument after arg.
        const bool has_value = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts("orvasm 0.1.0");
            return 0;
        }
        // This check runs before the branches below read argv[++i], so those reads never go past
        // argc.
        if ((arg == "-o" || arg == "--listing" || arg == "-I" || arg == "--depfile") &&
            !has_value) {
            std::fprintf(stderr, "orvasm: %s needs a value\n%s", arg.c_str(), kUsage);
            return 1;
        }
        if (arg == "-o") {
            output = argv[++i];
        } else if (arg == "--listing") {
            listing = argv[++i];
        } else if (arg == "-I") {
            options.include_dirs.push_back(argv[++i]);
        } else if (arg.rfind("-I", 0) == 0 && arg.size() > 2) {
            options.include_dirs.push_back(arg.substr(2));
        } else if (arg == "--depfile") {
            depfile = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "orvasm: unknown option %s\n%s", arg.c_str(), kUsage);
            return 1;
        } else if (source.empty()) {
            source = arg;
        } else {
            std::fprintf(stderr, "orvasm: more than one source file given\n%s", kUsage);
            return 1;
        }
    }
    if (source.empty()) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    // "dir/prog.s" becomes "dir/prog.orv". A source with no extension gets ".orv" appended.
    if (output.empty()) output = std::filesystem::path(source).replace_extension(".orv").string();

    const auto result = orv::assembler::assemble_file(source, options);
    // Every diagnostic is printed before the status is decided, so one run shows all errors.
    for (const auto& error : result.errors)
        std::fprintf(stderr, "%s\n", orv::assembler::format_diagnostic(error).c_str());
    if (!result.ok()) {
        std::fprintf(stderr, "orvasm: %zu error%s, no output written\n", result.errors.size(),
                     result.errors.size() == 1 ? "" : "s");
        return 1;
    }
    // Views the image bytes as characters for the write call, without copying them.
    const std::string_view bytes(reinterpret_cast<const char*>(result.image.data()),
                                 result.image.size());
    // The program file is written first. If the listing or depfile write fails afterwards, the
    // exit status is 1 even though the program file is already in place.
    if (!write_or_report(output, bytes)) return 1;
    if (!listing.empty() && !write_or_report(listing, orv::assembler::format_listing(result)))
        return 1;
    if (!depfile.empty()) {
        // Produces a rule such as "prog.orv: prog.s macros.inc", naming every file that was read
        // as a prerequisite of the output.
        std::string rule = escape_for_make(output) + ":";
        for (const auto& file : result.files) rule += " " + escape_for_make(file);
        rule += "\n";
        if (!write_or_report(depfile, rule)) return 1;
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
