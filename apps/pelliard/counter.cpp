// Reading and measuring the counter.
#include "apps/pelliard/counter.h"

#include <chrono>
#include <thread>

#include "vm/host_loop.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace orv::frontend {

namespace {

// The steady clock in milliseconds, cut to 32 bits so that it wraps; only the difference between
// two readings carries meaning.
uint32_t milliseconds_now() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

} // namespace

uint64_t read_counter() {
#if defined(__x86_64__) || defined(__i386__)
    // The processor's time-stamp counter; its rate is not known in advance, which is why
    // MeasureFrequency times it against the millisecond clock.
    return __rdtsc();
#else
    // Without a time-stamp counter the counter is the steady clock in nanoseconds, so it advances
    // 1000 per microsecond.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
#endif
}

uint32_t MeasureFrequency() {
    // The millisecond clock is read before the counter, both before and after.
    const uint32_t t0 = milliseconds_now();
    const uint64_t c0 = read_counter();
    // The interval is taken from the clock readings on both sides, not assumed from the sleep's
    // length, since the sleep may last longer than asked.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const uint32_t t1 = milliseconds_now();
    const uint64_t c1 = read_counter();
    return frequency_from_measurement(c0, c1, t0, t1);
}

} // namespace orv::frontend
