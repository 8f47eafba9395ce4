// Jumping over the delay ticks and display frames of a long delay in one go.
#pragma once

#include <cstdint>
#include <optional>

#include "vm/host_loop.h"
#include "vm/machine.h"

namespace orv::run {

struct QuietSkip {
    uint64_t counts = 0;                // how far the counter moves; 0: nothing to skip
    std::optional<uint64_t> last_frame; // counts from now to the last display frame passed
};

// For a host whose counter advances one count per idle call, during a delay: does
// what the runner's one-by-one loop does (advance to the next delay tick or display
// frame, OnIdle, advance by one) for every tick and frame due before now + span, and
// stops after the delay's last tick. delay_count, last_delay_tick and last_frame_tick
// end as they would; the counter is to move by counts. The caller vouches that the
// frames in the span change nothing (nothing is drawn, and the key state is all
// clear before and after them). Spans are cut at 2^31 counts.
QuietSkip skip_quiet_delay(Machine& m, Pacing& pacing, uint32_t now, uint64_t span);

} // namespace orv::run
