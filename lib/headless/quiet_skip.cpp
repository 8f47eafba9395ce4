// Jumping over a delay's ticks and frames: both come at fixed periods from the
// first one that is due, and the one-by-one loop visits exactly the times at which
// one of them is due, so counting them is enough.
#include "lib/headless/quiet_skip.h"

#include <algorithm>

namespace orv::run {

QuietSkip skip_quiet_delay(Machine& m, Pacing& pacing, uint32_t now, uint64_t span) {
    if (!m.running || m.paused || m.delay_count == 0) return {};
    span = std::min<uint64_t>(span, uint64_t{1} << 31);
    // A period of 0 (a counter slower than 256 or 60 counts a second) means due at
    // every call, and the loop calls once per count.
    const uint64_t tick_period = std::max<uint32_t>(pacing.delay_unit_cycles, 1);
    const uint64_t frame_period = std::max<uint32_t>(pacing.frame_cycles, 1);
    const uint64_t first_tick = cycles_until_delay_tick(pacing, now);
    const uint64_t first_frame = cycles_until_frame(pacing, now);
    // Events at offsets below end are taken; the delay's last tick ends the run of them.
    const uint64_t last_tick = first_tick + (uint64_t{m.delay_count} - 1) * tick_period;
    const uint64_t end = std::min(span, last_tick + 1);
    if (first_tick >= end && first_frame >= end) return {};

    QuietSkip skip;
    uint64_t last_event = 0;
    if (first_tick < end) {
        const uint64_t ticks = (end - 1 - first_tick) / tick_period + 1;
        const uint64_t at = first_tick + (ticks - 1) * tick_period;
        m.delay_count -= static_cast<uint32_t>(ticks);
        pacing.last_delay_tick = static_cast<uint32_t>(now + at);
        last_event = at;
    }
    if (first_frame < end) {
        const uint64_t frames = (end - 1 - first_frame) / frame_period + 1;
        const uint64_t at = first_frame + (frames - 1) * frame_period;
        pacing.last_frame_tick = static_cast<uint32_t>(now + at);
        skip.last_frame = at;
        last_event = std::max(last_event, at);
    }
    skip.counts = last_event + 1;
    return skip;
}

} // namespace orv::run
