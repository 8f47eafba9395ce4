// --gif: the display frames of a run as an animated GIF of the LCD, at their virtual
// times.
#pragma once

#include <cstdint>
#include <string>

#include "lib/gif/gif_recorder.h"
#include "vm/machine.h"

namespace orv::run {

class GifOutput {
public:
    // Creates the file for an animation of 160 x 80 pixels times scale (1-4), on a
    // virtual counter of counts_per_second. The screen as it is now, at `counter`, is its
    // first frame (what the animation shows before the first display frame). False with
    // the reason.
    bool open(const std::string& path, unsigned scale, uint32_t counts_per_second, const Machine& m,
              uint64_t counter, std::string& error);
    // One display frame, at the virtual counter's value.
    void frame(const Machine& m, uint64_t counter);
    // Ends the animation at the counter's value (the run's end) and completes the file.
    bool close(uint64_t counter, std::string& error);

private:
    double seconds(uint64_t counter) const;

    gif::GifRecorder recorder_;
    uint64_t start_ = 0;
    uint32_t counts_per_second_ = 1;
};

} // namespace orv::run
