// --frames: a numbered PNG of every display frame whose screen changed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "vm/machine.h"

namespace orv::run {

class FrameWriter {
public:
    // Writes into folder (which must exist) every `every`th display frame whose screen
    // memory differs from the last frame written (the first one looked at is always
    // written), as frame-000001.png, frame-000002.png, ...
    FrameWriter(std::string folder, uint64_t every, unsigned scale);

    // One display frame. After the first failure to write, nothing more is written.
    void frame(const Machine& m);

    uint64_t written() const { return written_; }
    // "" while every frame could be written; else the file and the reason.
    const std::string& error() const { return error_; }

private:
    std::string folder_;
    uint64_t every_;
    unsigned scale_;
    uint64_t seen_ = 0;
    uint64_t written_ = 0;
    std::array<uint8_t, PIXEL_REGION_SIZE> last_{};
    std::string error_;
};

} // namespace orv::run
