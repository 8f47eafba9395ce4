// fontgen: makes the font data file "mrvsim.dat" from bitmap fonts, and draws a
// proof sheet of a font data file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "font_builder.h"
#include "proof_sheet.h"
#include "syslib/fonts.h"

namespace {

using namespace orv;
using namespace orv::fontgen;

// The usage text doubles as a printf format: its four %s take the default font paths in the order
// small-half, large-half, small-full, large-full, so print_usage must pass them in that same
// order.
constexpr const char* kUsage = R"(usage: fontgen [--out FILE] [--proof PICTURE.png] [OPTIONS]
Makes the font data file of the simulator from bitmap fonts (PCF or BDF, plain or
gzip-compressed), and draws every glyph of a font data file into a PNG picture.

  --out FILE          build the four glyph tables and write them to FILE
  --proof FILE.png    draw the glyphs of the font data file (--font, else the one
                      just written with --out) into FILE.png
  --font FILE         the font data file that --proof draws
  --scale N           pixel size of the proof sheet, 1 to 8 (default 2)
  --small-half FONT   6 x 12 ASCII font     (default %s)
  --large-half FONT   8 x 16 ASCII font     (default %s)
  --small-full FONT   12 x 12 GB2312 font   (default %s)
  --large-full FONT   16 x 16 GB2312 font   (default %s)
  --help
)";

void print_usage(std::FILE* to) {
    const FontSources d = default_sources();
    std::fprintf(to, kUsage, d.small_half.c_str(), d.large_half.c_str(), d.small_full.c_str(),
                 d.large_full.c_str());
}

// Writes the bytes straight to path, with no temporary file. It returns false if the open fails,
// if fewer bytes than given were written, or if closing fails.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs even after a short write, so the handle is always released. A failing close,
    // which may be the final flush of buffered data, also counts as failure.
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    FontSources sources = default_sources();
    std::string out, proof, font;
    int scale = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            print_usage(stdout);
            return 0;
        }
        // Each string-valued option maps to the string it fills. --scale is the one valid option
        // that maps to nullptr, so a nullptr for any other argument means it is unknown.
        std::string* target = arg == "--out"          ? &out
                              : arg == "--proof"      ? &proof
                              : arg == "--font"       ? &font
                              : arg == "--small-half" ? &sources.small_half
                              : arg == "--large-half" ? &sources.large_half
                              : arg == "--small-full" ? &sources.small_full
                              : arg == "--large-full" ? &sources.large_full
                                                      : nullptr;
        if (!target && arg != "--scale") {
            std::fprintf(stderr, "fontgen: unknown argument %s (see --help)\n", arg.c_str());
            return 1;
        }
        // Every accepted option takes the next argument as its value, so an option given last is
        // an error rather than an empty value.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "fontgen: %s needs a value\n", arg.c_str());
            return 1;
        }
        const char* value = argv[++i];
        if (target) {
            *target = value;
        } else {
            // The end pointer rejects trailing text: "3x" stops at 'x' and is refused. An empty
            // value parses as 0 and fails the lower bound.
            char* end = nullptr;
            const long n = std::strtol(value, &end, 10);
            if (*end != '\0' || n < 1 || n > 8) {
                std::fprintf(stderr, "fontgen: --scale takes a number from 1 to 8\n");
                return 1;
            }
            scale = int(n);
        }
    }
    // With neither --out nor --proof there is nothing to do, so the usage goes to stderr and the
    // exit status is 1.
    if (out.empty() && proof.empty()) {
        print_usage(stderr);
        return 1;
    }

    std::string error;
    if (!out.empty()) {
        std::vector<uint8_t> file;
        std::vector<TableSummary> summaries;
        if (!build_font_file(sources, file, summaries, error)) {
            std::fprintf(stderr, "fontgen: %s\n", error.c_str());
            return 1;
        }
        if (!write_file(out, file)) {
            std::fprintf(stderr, "fontgen: cannot write %s\n", out.c_str());
            return 1;
        }
        // Summary t is labelled kNames[t], in the table order of the usage text: 6x12, 8x16,
        // 12x12, 16x16.
        static const char* const kNames[] = {"6x12", "8x16", "12x12", "16x16"};
        for (size_t t = 0; t < summaries.size(); ++t)
            std::printf("%-5s %s: baseline row %d, %u glyphs, %u characters not in the font\n",
                        kNames[t], summaries[t].font.c_str(), summaries[t].baseline,
                        summaries[t].drawn, summaries[t].not_in_font);
        std::printf("wrote %s (%zu bytes)\n", out.c_str(), file.size());
    }
    if (!proof.empty()) {
        // --font takes precedence over --out. With only --out, the proof reads back the file just
        // written, which is why the build step runs first.
        const std::string source = font.empty() ? out : font;
        if (source.empty()) {
            std::fprintf(stderr, "fontgen: --proof needs --font or --out\n");
            return 1;
        }
        // Being static, tables lives for the whole program instead of on main's stack.
        static FontTables tables;
        if (!load_font_file(tables, source)) {
            std::fprintf(stderr, "fontgen: cannot open %s\n", source.c_str());
            return 1;
        }
        if (!write_proof_sheet(tables, proof, scale, error)) {
            std::fprintf(stderr, "fontgen: %s\n", error.c_str());
            return 1;
        }
        std::printf("wrote %s\n", proof.c_str());
    }
    return 0;
}
