// Reading a GIF back with giflib (DGifSlurp) for the tests: every frame composed onto
// the frames before it, as the file's viewer shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/gif/gif_recorder.h"

namespace orv::gif::test {

struct GifFrame {
    std::vector<uint8_t> pixels; // the whole picture after this frame, width x height indices
    int delay = 0;               // centiseconds
    int disposal = 0;
    int left = 0, top = 0, width = 0, height = 0; // the rectangle the frame holds
};

struct GifFile {
    int width = 0;
    int height = 0;
    std::vector<Rgb> palette;
    bool loops_forever = false; // NETSCAPE2.0 with a loop count of 0
    std::vector<GifFrame> frames;

    int total_delay() const;
    Rgb colour(const GifFrame& frame, int x, int y) const;
};

// The file, or nothing with the reason in error.
std::optional<GifFile> read_gif(const std::string& path, std::string& error);

} // namespace orv::gif::test
