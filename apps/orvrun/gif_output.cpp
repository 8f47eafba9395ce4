// Feeding the LCD's display frames to the GIF recorder.
#include "apps/orvrun/gif_output.h"

#include "lib/gif/screen_pixels.h"

namespace orv::run {

// Seconds since open(): with start_ 1,000 and 1,000,000 counts per second, counter 1,501,000 gives
// 1.5.
double GifOutput::seconds(uint64_t counter) const {
    return static_cast<double>(counter - start_) / counts_per_second_;
}

bool GifOutput::open(const std::string& path, unsigned scale, uint32_t counts_per_second,
                     const Machine& m, uint64_t counter, std::string& error) {
    // A zero rate becomes 1, so seconds() never divides by zero.
    counts_per_second_ = counts_per_second ? counts_per_second : 1;
    start_ = counter;
    if (!recorder_.open(path, gif::SCREEN_WIDTH, gif::SCREEN_HEIGHT, gif::lcd_palette(),
                        static_cast<int>(scale), error))
        return false;
    // This first frame sits at 0 s and shows the screen until the first display frame.
    frame(m, counter);
    return true;
}

void GifOutput::frame(const Machine& m, uint64_t counter) {
    // An earlier counter is clamped, since counter - start_ is unsigned and would wrap to a huge
    // time.
    if (counter < start_) counter = start_;
    recorder_.frame(gif::screen_indices(m), seconds(counter));
}

bool GifOutput::close(uint64_t counter, std::string& error) {
    if (counter < start_) counter = start_;
    return recorder_.close(seconds(counter), error);
}

} // namespace orv::run
