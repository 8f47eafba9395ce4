// Writing the changed display frames.
#include "apps/orvrun/frames.h"

#include <algorithm>
#include <cstdio>

#include "apps/orvrun/screenshot.h"

namespace orv::run {

// A zero `every` becomes 1, so the modulo in frame() never divides by zero and then every frame is
// looked at.
FrameWriter::FrameWriter(std::string folder, uint64_t every, unsigned scale)
    : folder_(std::move(folder)), every_(every ? every : 1), scale_(scale) {
    // With a trailing '/', folder_ + name forms a path inside the folder; an empty folder stays
    // empty, so the names are relative to the current directory.
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

void FrameWriter::frame(const Machine& m) {
    // seen_ counts every frame offered, skipped ones included: with every_ 3, frames 0, 3, 6, ...
    // are looked at.
    if (!error_.empty() || seen_++ % every_ != 0) return;
    const auto screen = m.memory.begin() + SCREEN_MEMORY;
    // written_ 0 forces the first looked-at frame out even when its screen matches the zeroed
    // last_.
    if (written_ != 0 && std::equal(last_.begin(), last_.end(), screen)) return;
    std::copy_n(screen, last_.size(), last_.begin());
    char name[32];
    // Six zero-padded digits from written_ + 1; 32 bytes hold the name even with a 20-digit count.
    std::snprintf(name, sizeof name, "frame-%06llu.png",
                  static_cast<unsigned long long>(written_ + 1));
    const std::string path = folder_ + name;
    const std::string failure = write_screenshot(m, path, scale_);
    if (!failure.empty()) {
        error_ = path + ": " + failure;
        return;
    }
    // Counted only after a successful write, so a failed frame's number is never used.
    ++written_;
}

} // namespace orv::run
