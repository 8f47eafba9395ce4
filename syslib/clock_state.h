// State of the random generator and the simulator's clock.
#pragma once

#include <cstdint>

namespace orv {

struct ClockState {
    uint32_t random_seed = 0;
    int64_t offset_seconds = 0; // simulator clock minus host local time
};

} // namespace orv
