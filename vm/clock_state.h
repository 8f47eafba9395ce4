// State of the random generator and the simulator's clock (the clock's operations are
// in syslib/clock.h).
#pragma once

#include <cstdint>

namespace orv {

// The simulator's clock is the host's local time plus an offset. Setting the clock
// changes only the offset, never the host computer's clock, and the offset lives as
// long as the process: machine initialisation leaves it alone, as a device clock
// outlives the programs that set it.
struct ClockState {
    uint32_t random_seed = 0;
    int64_t offset_seconds = 0;      // simulator clock minus host local time, whole seconds
    int32_t offset_milliseconds = 0; // and the rest of it, 0-999
};

} // namespace orv
