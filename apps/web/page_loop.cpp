// The page's host loop on the browser's animation frames.
#include "apps/web/page_loop.h"

#include <algorithm>
#include <utility>

#include "lib/gif/screen_pixels.h"
#include "vm/key_map.h"
#include "vm/machine.h"
#include "vm/memory_map.h"

namespace orv::web {

namespace {

// Steps per batch: a few microseconds of work between two looks at the clock.
constexpr uint64_t BATCH_STEPS = 4096;

bool all_clear(const std::array<uint8_t, 256>& keys) {
    return std::all_of(keys.begin(), keys.end(), [](uint8_t entry) { return entry == 0; });
}

} // namespace

void PageHost::present_screen(const Machine& m) {
    gif::unpack_screen(m.memory.data() + SCREEN_MEMORY, pixels_.data());
    ++frames_;
}

PageLoop::PageLoop(Machine& m, PageHost& host, std::function<uint64_t()> wall)
    : m_(m), host_(host), wall_(std::move(wall)) {}

void PageLoop::Start() {
    pacing_ = pacing_for_rate(PAGE_COUNTS_PER_SECOND);
    host_.set_counter(wall_());
    Rejoin(host_.counter());
    idle_ = false;
    was_waiting_ = false;
}

void PageLoop::Rejoin(uint64_t counter) {
    host_.set_counter(counter);
    const uint32_t now = static_cast<uint32_t>(counter);
    pacing_.last_frame_tick = now - pacing_.frame_cycles;
    if (m_.delay_count != 0) pacing_.last_delay_tick = now - pacing_.delay_unit_cycles;
}

bool PageLoop::QuietWait() const {
    // Frames change nothing while no key is held, none was at the last refresh, and
    // the screen the wait began with has been shown.
    return m_.waiting_for_key && !(m_.pending_key & KEY_NEW) && all_clear(m_.host_key_state) &&
           all_clear(m_.previous_host_key_state) && !host_.keyboard().any() &&
           host_.frames() > frames_at_wait_;
}

SliceResult PageLoop::RunSlice(uint64_t budget) {
    const uint64_t start = wall_();
    if (idle_ || host_.counter() + MAX_LAG < start)
        Rejoin(std::max(host_.counter(), start - MAX_LAG));
    idle_ = false;
    for (;;) {
        if (m_.running && m_.waiting_for_key && !was_waiting_) frames_at_wait_ = host_.frames();
        was_waiting_ = m_.running && m_.waiting_for_key;
        const uint64_t wall = wall_();
        if (wall - start >= budget) return SliceResult::Busy;
        const uint64_t counter = host_.counter();
        const std::optional<uint32_t> wait =
            counts_until_work(m_, pacing_, static_cast<uint32_t>(counter));
        if (!wait) return SliceResult::NoProgram;
        if (*wait > 0) {
            if (QuietWait()) {
                idle_ = true;
                return SliceResult::WaitingForEvent;
            }
            if (counter + *wait > wall) return SliceResult::Busy; // its time has not come
            host_.set_counter(counter + *wait);
            continue;
        }
        if (m_.delay_count == 0 && !m_.waiting_for_key) {
            // Steps take the browser's time.
            host_.set_counter(std::max(counter, wall));
            const uint64_t done = run_idle_batch(m_, pacing_, BATCH_STEPS);
            steps_ += done;
            host_.set_counter(std::max(host_.counter(), wall_()));
            if (done != 0) continue;
        }
        // A frame is due, a delay tick, or the step that takes a waited-for key.
        if (OnIdle(m_, pacing_)) ++steps_;
    }
}

} // namespace orv::web
