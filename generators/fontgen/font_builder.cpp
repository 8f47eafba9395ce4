// Building the glyph tables: which font character each glyph shows, where its
// baseline goes in the cell, and the packing of cells into table bytes.
#include "generators/fontgen/font_builder.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "generators/fontgen/bitmap_font.h"
#include "generators/fontgen/gb2312.h"

namespace orv::fontgen {

namespace {

// The font's own code for glyph `index` of a table, or nullopt for a blank glyph.
using CodeOf = std::function<std::optional<uint32_t>(unsigned index)>;

// Half-width tables: printable ASCII only; control codes and DEL stay blank.
std::optional<uint32_t> ascii_code(unsigned index) {
    if (index < 0x20 || index >= 0x7F) return std::nullopt;
    return index;
}

// Chooses the cell row under the baseline so that as many glyph pixels as possible
// land inside the cell. A font whose ascent plus descent equals the cell height
// keeps its own ascent; a taller font loses the rows its glyphs use least.
int choose_baseline(const BitmapFont& font, const GlyphTableLayout& layout, const CodeOf& code_of) {
    constexpr int kTall = 128;
    constexpr int kMiddle = kTall / 2;
    std::map<int, long> pixels_at; // pixel count by row offset from the baseline
    Cell tall(layout.width, kTall);
    for (unsigned i = 0; i < layout.glyph_count; ++i) {
        const auto code = code_of(i);
        if (!code || !font.render(*code, kMiddle, tall)) continue;
        for (int y = 0; y < kTall; ++y)
            for (int x = 0; x < tall.width; ++x)
                if (tall.at(x, y)) ++pixels_at[y - kMiddle];
    }
    int best = std::min(font.ascent(), int(layout.height));
    long best_count = -1;
    for (int baseline = 0; baseline <= int(layout.height); ++baseline) {
        long count = 0;
        for (const auto& [offset, n] : pixels_at)
            if (baseline + offset >= 0 && baseline + offset < int(layout.height)) count += n;
        // A tie goes to the font's own ascent, else to the lower baseline.
        if (count > best_count || (count == best_count && baseline == font.ascent())) {
            best = baseline;
            best_count = count;
        }
    }
    return best;
}

void pack_cell(const Cell& cell, const GlyphTableLayout& layout, uint8_t* out) {
    for (int y = 0; y < cell.height; ++y)
        for (int x = 0; x < cell.width; ++x)
            if (cell.at(x, y))
                out[size_t(y) * layout.bytes_per_row + size_t(x / 8)] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
}

bool build_table(const std::string& path, const GlyphTableLayout& layout, bool full_width,
                 Gb2312ToUnicode& to_unicode, std::vector<uint8_t>& file, TableSummary& summary,
                 std::string& error) {
    const std::unique_ptr<BitmapFont> font = BitmapFont::open(path, error);
    if (!font) return false;
    summary.font = path;

    CodeOf code_of = ascii_code;
    if (full_width) {
        const FontEncoding encoding = font->encoding();
        if (encoding == FontEncoding::Other) {
            error = path + ": the font is neither in Unicode nor in GB2312 order";
            return false;
        }
        code_of = [&to_unicode, encoding](unsigned index) -> std::optional<uint32_t> {
            const Gb2312Code code = code_of_glyph(index);
            // A code that GB2312 leaves unassigned stays blank whatever the font has.
            const auto unicode = to_unicode(code);
            if (!unicode) return std::nullopt;
            if (encoding == FontEncoding::Unicode) return unicode;
            return uint32_t(code.high & 0x7F) << 8 | uint32_t(code.low & 0x7F);
        };
    }

    summary.baseline = choose_baseline(*font, layout, code_of);
    Cell cell(layout.width, layout.height);
    for (unsigned i = 0; i < layout.glyph_count; ++i) {
        const auto code = code_of(i);
        if (!code) continue;
        if (!font->render(*code, summary.baseline, cell)) {
            ++summary.not_in_font;
            continue;
        }
        ++summary.drawn;
        pack_cell(cell, layout, file.data() + layout.offset + size_t(i) * layout.glyph_bytes());
    }
    return true;
}

} // namespace

FontSources default_sources() {
    const std::string misc = "/usr/share/fonts/X11/misc/";
    return {misc + "6x12.pcf.gz", misc + "8x16.pcf.gz", misc + "wenquanyi_9pt.pcf",
            misc + "gb16st.pcf.gz"};
}

bool build_font_file(const FontSources& sources, std::vector<uint8_t>& file,
                     std::vector<TableSummary>& summaries, std::string& error) {
    Gb2312ToUnicode to_unicode;
    if (!to_unicode.ready()) {
        error = "iconv cannot convert GB2312 on this system";
        return false;
    }
    file.assign(FONT_FILE_SIZE, 0);
    summaries.assign(4, {});
    return build_table(sources.small_half, SMALL_HALF_TABLE, false, to_unicode, file, summaries[0],
                       error) &&
           build_table(sources.large_half, LARGE_HALF_TABLE, false, to_unicode, file, summaries[1],
                       error) &&
           build_table(sources.small_full, SMALL_FULL_TABLE, true, to_unicode, file, summaries[2],
                       error) &&
           build_table(sources.large_full, LARGE_FULL_TABLE, true, to_unicode, file, summaries[3],
                       error);
}

} // namespace orv::fontgen
