// Bitmap fonts through FreeType: opening, encoding detection and cell rendering.
#include "generators/fontgen/bitmap_font.h"

#include <algorithm>
#include <cctype>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H

namespace orv::fontgen {

// Owns the FreeType library and face. The destructor frees the face before the library that made
// it. If open fails partway, the fields still null are skipped.
struct BitmapFont::Handles {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Handles() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

namespace {

std::string lower(std::string s) {
    // The cast to unsigned char keeps tolower from getting a negative value for bytes above 0x7F.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

bool Cell::blank() const {
    // True when every pixel byte is zero, including a cell of zero size.
    return std::all_of(pixels.begin(), pixels.end(), [](uint8_t p) { return p == 0; });
}

BitmapFont::~BitmapFont() = default;

// On any failure the partly built font is destroyed on return, and its Handles frees whatever
// FreeType had already handed out.
std::unique_ptr<BitmapFont> BitmapFont::open(const std::string& path, std::string& error) {
    std::unique_ptr<BitmapFont> font(new BitmapFont());
    font->path_ = path;
    font->handles_ = std::make_unique<Handles>();
    Handles& h = *font->handles_;
    if (FT_Init_FreeType(&h.library) != 0) {
        error = "cannot start FreeType";
        return nullptr;
    }
    if (FT_New_Face(h.library, path.c_str(), 0, &h.face) != 0) {
        error = path + ": cannot open the font";
        return nullptr;
    }
    // Only the first fixed size (strike) is selected, so a font with several strikes renders at
    // that one.
    if (FT_HAS_FIXED_SIZES(h.face) == 0 || h.face->num_fixed_sizes < 1 ||
        FT_Select_Size(h.face, 0) != 0) {
        error = path + ": not a bitmap font";
        return nullptr;
    }
    // Character map 0 is the one render looks codes up in, and the encoding detection below judges
    // this same map.
    if (h.face->num_charmaps < 1 || FT_Set_Charmap(h.face, h.face->charmaps[0]) != 0) {
        error = path + ": the font has no character map";
        return nullptr;
    }

    const char* registry = nullptr;
    const char* encoding = nullptr;
    // For BDF/PCF fonts with a known registry, a Unicode map wins; otherwise a registry starting
    // with "gb2312" gives Gb2312. Everything else stays Other.
    if (FT_Get_BDF_Charset_ID(h.face, &encoding, &registry) == 0 && registry) {
        const std::string r = lower(registry);
        if (h.face->charmap->encoding == FT_ENCODING_UNICODE)
            font->encoding_ = FontEncoding::Unicode;
        else if (r.rfind("gb2312", 0) == 0)
            font->encoding_ = FontEncoding::Gb2312;
    } else if (h.face->charmap->encoding == FT_ENCODING_UNICODE) {
        font->encoding_ = FontEncoding::Unicode;
    }

    // FreeType metrics are 26.6 fixed point, so >> 6 gives whole pixels: an ascender of 640 gives
    // 10. The descender is negative: -192 >> 6 = -3, negated to 3.
    font->ascent_ = int(h.face->size->metrics.ascender >> 6);
    font->descent_ = int(-(h.face->size->metrics.descender >> 6));
    return font;
}

bool BitmapFont::render(uint32_t code, int baseline, Cell& cell) const {
    // Clearing first means a false return leaves a blank cell.
    std::fill(cell.pixels.begin(), cell.pixels.end(), uint8_t{0});
    FT_Face face = handles_->face;
    const FT_UInt index = FT_Get_Char_Index(face, code);
    // Glyph index 0 is FreeType's missing glyph, so the code is not in the font.
    if (index == 0) return false;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        // bitmap_top is the height of the glyph's top row above the pen. With baseline 10 and top
        // 8, row 0 lands at y = 2.
        const int y = baseline - slot->bitmap_top + int(row);
        if (y < 0 || y >= cell.height) continue;
        // The pitch is signed and the product stays in ptrdiff_t, so a bottom-up bitmap with
        // negative pitch is still addressed correctly.
        const unsigned char* line = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
        for (unsigned col = 0; col < bitmap.width; ++col) {
            const int x = slot->bitmap_left + int(col);
            if (x < 0 || x >= cell.width) continue;
            bool on = false;
            // In mono mode, eight pixels share a byte, leftmost in the high bit: column 10 is byte
            // 1 with mask 0x20. In grey mode, a pixel counts as ink at half intensity or more. Any
            // other pixel mode stays off.
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                on = (line[col / 8] & (0x80 >> (col % 8))) != 0;
            else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                on = line[col] >= 128;
            // The checks above keep x and y inside the cell, because set does no bounds check.
            if (on) cell.set(x, y);
        }
    }
    return true;
}

} // namespace orv::fontgen
