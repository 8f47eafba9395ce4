// Reading the runner's screenshots back for comparison.
#include "lib/testing/png_image.h"

#include <png.h>

#include <cstdio>

namespace orv::test {

std::optional<PngImage> read_png(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    PngImage image;
    bool ok = false;
    // libpng reports errors by long-jumping back to this setjmp; ok then stays false, and the read
    // struct and the file are still released below.
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_read_info(png, info);
        // Only 8-bit RGB images are read; any other colour type or depth returns nothing.
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB &&
            png_get_bit_depth(png, info) == 8) {
            image.width = png_get_image_width(png, info);
            image.height = png_get_image_height(png, info);
            // The size_t cast keeps width times height times 3 from being computed in unsigned
            // int.
            image.rgb.resize(std::size_t(image.width) * image.height * 3);
            // Each row is read straight into its place in rgb, width * 3 bytes after the previous
            // one.
            for (unsigned y = 0; y < image.height; ++y)
                png_read_row(png, &image.rgb[std::size_t(y) * image.width * 3], nullptr);
            png_read_end(png, nullptr);
            ok = true;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    if (!ok) return std::nullopt;
    return image;
}

// Reads actual with expected's width and height, so both images must have the same size.
std::string describe_difference(const PngImage& expected, const PngImage& actual) {
    std::string text;
    for (unsigned y = 0; y < expected.height; ++y) {
        std::string row;
        bool differs = false;
        for (unsigned x = 0; x < expected.width; ++x) {
            const bool e = expected.lit(x, y), a = actual.lit(x, y);
            differs |= e != a;
            // A pixel lit in both gives '#', lit only in expected gives 'x', only in actual 'o',
            // and in neither '.'; so ".x#" means the second pixel is missing from actual.
            row += e && a ? '#' : e ? 'x' : a ? 'o' : '.';
        }
        if (differs) text += "row " + std::to_string(y) + ": " + row + "\n";
    }
    return text;
}

} // namespace orv::test
