// Reading the runner's screenshots back for comparison.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::test {

struct PngImage {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> rgb; // 3 bytes a pixel, row after row
    // A lit pixel is black; the unlit ones are the LCD green.
    bool lit(unsigned x, unsigned y) const { return rgb[(y * width + x) * 3 + 1] < 96; }
};

// An 8-bit RGB PNG, or nothing when the file is missing or of another kind.
std::optional<PngImage> read_png(const std::string& path);

// The rows where two pictures of the same size differ: '#' lit in both, 'x' lit
// only in the expected one, 'o' only in the actual one.
std::string describe_difference(const PngImage& expected, const PngImage& actual);

} // namespace orv::test
