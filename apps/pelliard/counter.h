// The host loop's time source: the processor's time-stamp counter where there is one,
// else a monotonic nanosecond clock; and the measurement of its rate.
#pragma once

#include <cstdint>

namespace orv::frontend {

// The free-running counter, 64 bits.
uint64_t read_counter();

// The counter's rate in MHz, measured over a one-second sleep; 0 if the clock gave
// no usable interval.
uint32_t MeasureFrequency();

} // namespace orv::frontend
