// Rendering the glyph tables into a PNG proof sheet.
#include "generators/fontgen/proof_sheet.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include <png.h>

#include "lib/util/atomic_file.h"

namespace orv::fontgen {

namespace {

// Sizes are in unscaled pixels. Every coordinate is multiplied by scale only when filling.
constexpr int kGap = 2;       // pixels between cells
constexpr int kTableGap = 12; // pixels between tables
// Grey levels: white paper, light grey cell backgrounds, black ink.
constexpr uint8_t kPaper = 0xFF, kCell = 0xE4, kInk = 0x00;

// One byte of grey per pixel, row after row, width bytes to a row. fill writes a w by h rectangle
// with no bounds check, so callers must stay inside.
struct Sheet {
    int width;
    int height;
    std::vector<uint8_t> grey;
    void fill(int x, int y, int w, int h, uint8_t value) {
        for (int row = y; row < y + h; ++row)
            std::fill_n(grey.begin() + ptrdiff_t(row) * width + x, w, value);
    }
};

struct TablePlan {
    const GlyphTableLayout* layout;
    int per_row;
};

// Half-width tables show 16 glyphs to a row. Full-width ones use the GB2312 row length, so each
// sheet row is one GB2312 row.
constexpr TablePlan kPlans[] = {
    {&SMALL_HALF_TABLE, 16},
    {&LARGE_HALF_TABLE, 16},
    {&SMALL_FULL_TABLE, int(FULL_WIDTH_ROW_LENGTH)},
    {&LARGE_FULL_TABLE, int(FULL_WIDTH_ROW_LENGTH)},
};

int rows_of(const TablePlan& plan) {
    // Rounds up: 95 glyphs at 16 per row need 6 rows.
    return (int(plan.layout->glyph_count) + plan.per_row - 1) / plan.per_row;
}

} // namespace

bool write_proof_sheet(const FontTables& tables, const std::string& path, int scale,
                       std::string& error) {
    // Clamped here as well as on the command line, so any caller gets a bounded picture.
    scale = std::clamp(scale, 1, 8);
    int width = 0;
    int height = kTableGap;
    for (const TablePlan& plan : kPlans) {
        // A table is a gap plus one cell and gap per column: 16 cells 6 wide give 2 + 16 * 8 =
        // 130. The sheet takes the widest table, and both margins are added after the loop.
        width = std::max(width, kGap + plan.per_row * (plan.layout->width + kGap));
        height += kGap + rows_of(plan) * (plan.layout->height + kGap) + kTableGap;
    }
    width += 2 * kTableGap;
    // The buffer holds (width * scale) * (height * scale) bytes, all paper.
    Sheet sheet{
        width * scale, height * scale,
        std::vector<uint8_t>(size_t(width) * size_t(height) * size_t(scale * scale), kPaper)};

    int top = kTableGap;
    for (const TablePlan& plan : kPlans) {
        const GlyphTableLayout& t = *plan.layout;
        for (unsigned g = 0; g < t.glyph_count; ++g) {
            // The left margin, then a gap, then the column times the cell pitch. cy uses the same
            // scheme from this table's top.
            const int cx = kTableGap + kGap + int(g % unsigned(plan.per_row)) * (t.width + kGap);
            const int cy = top + kGap + int(g / unsigned(plan.per_row)) * (t.height + kGap);
            sheet.fill(cx * scale, cy * scale, t.width * scale, t.height * scale, kCell);
            // Glyph g is read from where the builder packs it: the table offset plus g whole
            // glyphs, rows of bytes_per_row, leftmost pixel in the high bit.
            const uint8_t* glyph = tables.bytes.data() + t.offset + size_t(g) * t.glyph_bytes();
            for (int y = 0; y < t.height; ++y)
                for (int x = 0; x < t.width; ++x)
                    if (glyph[y * t.bytes_per_row + x / 8] & (0x80 >> (x % 8)))
                        sheet.fill((cx + x) * scale, (cy + y) * scale, scale, scale, kInk);
        }
        // Advances by the same amount that sized the height above, so the tables stack without
        // overlap and the last ends at the bottom margin.
        top += kGap + rows_of(plan) * (t.height + kGap) + kTableGap;
    }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(sheet.width);
    image.height = png_uint_32(sheet.height);
    // One byte per grey pixel. The row stride 0 passed below lets libpng derive it from the width.
    image.format = PNG_FORMAT_GRAY;
    // The picture is made in memory (a first call measures it), then written atomically.
    png_alloc_size_t size = 0;
    std::vector<char> png;
    // With a null buffer, libpng only stores the needed size. The second call writes into the
    // resized vector. If either call fails, size stays or becomes 0, and the error reports
    // image.message.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, sheet.grey.data(), 0, nullptr)) {
        png.resize(size);
        if (!png_image_write_to_memory(&image, png.data(), &size, 0, sheet.grey.data(), 0, nullptr))
            size = 0;
    }
    if (size == 0) {
        error = path + ": cannot write the picture (" + image.message + ")";
        return false;
    }
    const std::string failure =
        util::write_file_atomically(path, std::string_view(png.data(), size));
    if (!failure.empty()) {
        error = path + ": cannot write the picture (" + failure + ")";
        return false;
    }
    return true;
}

} // namespace orv::fontgen
