// A bitmap font (PCF or BDF, optionally gzip-compressed) opened with FreeType, and
// the rendering of one character into a fixed-size cell placed by the baseline.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv::fontgen {

// A monochrome picture of width x height pixels, one byte (0 or 1) per pixel.
struct Cell {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    Cell(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), 0) {}
    bool at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)] != 0; }
    void set(int x, int y) { pixels[size_t(y) * size_t(width) + size_t(x)] = 1; }
    bool blank() const;
};

// How the font numbers its characters.
enum class FontEncoding { Unicode, Gb2312, Other };

class BitmapFont {
public:
    ~BitmapFont();
    BitmapFont(const BitmapFont&) = delete;
    BitmapFont& operator=(const BitmapFont&) = delete;

    // Opens the font file; nullptr with a message in `error` when it cannot.
    static std::unique_ptr<BitmapFont> open(const std::string& path, std::string& error);

    FontEncoding encoding() const { return encoding_; }
    int ascent() const { return ascent_; }   // pixels above the baseline
    int descent() const { return descent_; } // pixels below it
    const std::string& path() const { return path_; }

    // Renders the character with the font's own code `code` into a cell of
    // width x height pixels whose baseline lies under row `baseline`: the glyph's
    // pixels go where its metrics put them relative to the pen at (0, baseline);
    // pixels outside the cell are cut. False (and a blank cell) when the font has
    // no glyph for the code.
    bool render(uint32_t code, int baseline, Cell& cell) const;

private:
    BitmapFont() = default;
    struct Handles;
    std::unique_ptr<Handles> handles_;
    FontEncoding encoding_ = FontEncoding::Other;
    int ascent_ = 0;
    int descent_ = 0;
    std::string path_;
};

} // namespace orv::fontgen
