// Writing screen memory as a PNG with libpng.
#include "apps/orvrun/screenshot.h"

#include <png.h>

#include <cerrno>
#include <vector>

#include "apps/orvrun/outputs.h"
#include "lib/gif/screen_pixels.h"
#include "vm/memory_map.h"

namespace orv::run {

namespace {

constexpr unsigned SCREEN_WIDTH = gif::SCREEN_WIDTH;
constexpr unsigned SCREEN_HEIGHT = gif::SCREEN_HEIGHT;
constexpr png_byte BACKGROUND[3] = {0, 192, 0}; // the LCD's unlit colour
constexpr png_byte LIT[3] = {0, 0, 0};

// libpng's errors end the write by long jump, without printing: the caller reports
// the failure with the C library's reason.
[[noreturn]] void png_failed(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
void png_warned(png_structp /*png*/, png_const_charp /*message*/) {}

} // namespace

bool write_screenshot(const Machine& m, std::FILE* file, unsigned scale) {
    if (scale < 1 || scale > SCREENSHOT_SCALE_MAX) return false;
    const unsigned width = SCREEN_WIDTH * scale;
    const unsigned height = SCREEN_HEIGHT * scale;

    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &png_failed, &png_warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(width * 3);
    std::vector<uint8_t> pixels(SCREEN_WIDTH * SCREEN_HEIGHT);
    gif::unpack_screen(&m.memory[SCREEN_MEMORY], pixels.data());
    // libpng reports errors by long jump; only trivially destructible locals and
    // the buffers (allocated before the jump point) are live across it.
    if (setjmp(png_jmpbuf(png))) {
        const int reason = errno;
        png_destroy_write_struct(&png, &info);
        errno = reason;
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const png_byte* colour =
                pixels[(y / scale) * SCREEN_WIDTH + x / scale] ? LIT : BACKGROUND;
            for (unsigned c = 0; c < 3; ++c) row[x * 3 + c] = colour[c];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string write_screenshot(const Machine& m, const std::string& path, unsigned scale) {
    return write_output(path, [&](std::FILE* file) { return write_screenshot(m, file, scale); });
}

} // namespace orv::run
