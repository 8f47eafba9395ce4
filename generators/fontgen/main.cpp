// fontgen: makes the font data file "mrvsim.dat" from bitmap fonts, and draws a
// proof sheet of a font data file.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "generators/fontgen/font_builder.h"
#include "generators/fontgen/proof_sheet.h"
#include "lib/util/atomic_file.h"
#include "lib/util/tool_main.h"
#include "syslib/fonts.h"

namespace {

using namespace orv;
using namespace orv::fontgen;

// The bytes are viewed as chars without copying. write_file_atomically returns an empty string on
// success, so its message is dropped here and the caller prints its own.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return util::write_file_atomically(path, data).empty();
}

// Parses the options, then builds and writes with --out, then loads and draws with --proof. That
// order matters, since --proof without --font reads the file that --out has just written.
int run(int argc, char** argv) {
    FontSources sources = default_sources();
    std::string out, proof, font;
    // The command line can only give 1 to 8, because CLI::Range checks it.
    int scale = 2;
    CLI::App app("Makes the font data file of the simulator from bitmap fonts (PCF or BDF, plain "
                 "or gzip-compressed), and draws every glyph of a font data file into a PNG "
                 "picture.",
                 "fontgen");
    // ORV_VERSION is pasted in as a string literal at compile time.
    app.set_version_flag("--version", "fontgen " ORV_VERSION);
    app.add_option("--out", out, "build the four glyph tables and write them to FILE")
        ->type_name("FILE");
    app.add_option("--proof", proof,
                   "draw the glyphs of the font data file (--font, else the one just written "
                   "with --out) into FILE.png")
        ->type_name("FILE.png");
    app.add_option("--font", font, "the font data file that --proof draws")->type_name("FILE");
    app.add_option("--scale", scale, "pixel size of the proof sheet")
        ->check(CLI::Range(1, 8))
        ->capture_default_str();
    // The four font options start from default_sources(), and capture_default_str shows those
    // paths in the help text.
    app.add_option("--small-half", sources.small_half, "6 x 12 ASCII font")
        ->type_name("FONT")
        ->capture_default_str();
    app.add_option("--large-half", sources.large_half, "8 x 16 ASCII font")
        ->type_name("FONT")
        ->capture_default_str();
    app.add_option("--small-full", sources.small_full, "12 x 12 GB2312 font")
        ->type_name("FONT")
        ->capture_default_str();
    app.add_option("--large-full", sources.large_full, "16 x 16 GB2312 font")
        ->type_name("FONT")
        ->capture_default_str();
    app.footer(util::EXIT_STATUS_HELP);
    // A status comes back when the program should stop here (help, version or a bad option); none
    // means carry on.
    if (const auto status = util::parse_command_line(app, argc, argv)) return *status;
    // With neither output requested, the usage is printed with the usage status instead of running
    // nothing silently.
    if (out.empty() && proof.empty()) {
        std::fputs("fontgen: nothing to do: give --out, --proof or both\n", stderr);
        std::fputs(app.help().c_str(), stderr);
        return util::STATUS_USAGE;
    }

    std::string error;
    if (!out.empty()) {
        std::vector<uint8_t> file;
        std::vector<TableSummary> summaries;
        // build_font_file stops at the first table whose font cannot be used, and its message
        // names that font.
        if (!build_font_file(sources, file, summaries, error)) {
            std::fprintf(stderr, "fontgen: %s\n", error.c_str());
            return util::STATUS_FAILURE;
        }
        if (!write_file(out, file)) {
            std::fprintf(stderr, "fontgen: cannot write %s\n", out.c_str());
            return util::STATUS_FAILURE;
        }
        // The names follow the order in which build_font_file fills the summaries: small half,
        // large half, small full, large full.
        static const char* const kNames[] = {"6x12", "8x16", "12x12", "16x16"};
        for (size_t t = 0; t < summaries.size(); ++t)
            std::printf("%-5s %s: baseline row %d, %u glyphs, %u characters not in the font\n",
                        kNames[t], summaries[t].font.c_str(), summaries[t].baseline,
                        summaries[t].drawn, summaries[t].not_in_font);
        std::printf("wrote %s (%zu bytes)\n", out.c_str(), file.size());
    }
    if (!proof.empty()) {
        // An explicit --font takes precedence over the file just written with --out.
        const std::string source = font.empty() ? out : font;
        // Reached only when --proof is given without both --font and --out.
        if (source.empty()) {
            std::fprintf(stderr, "fontgen: --proof needs --font or --out\n");
            return util::STATUS_USAGE;
        }
        // Kept in static storage rather than on the stack.
        static FontTables tables;
        if (!load_font_file(tables, source)) {
            std::fprintf(stderr, "fontgen: cannot open %s\n", source.c_str());
            return util::STATUS_FAILURE;
        }
        if (!write_proof_sheet(tables, proof, scale, error)) {
            std::fprintf(stderr, "fontgen: %s\n", error.c_str());
            return util::STATUS_FAILURE;
        }
        std::printf("wrote %s\n", proof.c_str());
    }
    return util::STATUS_SUCCESS;
}

} // namespace

int main(int argc, char** argv) {
    return orv::util::run_tool("fontgen", [&] { return run(argc, argv); });
}
