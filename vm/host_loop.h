// The platform-free part of the host loop: the pacing values, OnIdle (one step or one
// delay tick per call, a display frame every 1/60 s of counter time) and the frame's
// key work. The front end supplies the counter, the drawing and the keyboard through
// the machine's Host; it calls OnIdle whenever its event queue is empty.
#pragma once

#include <cstdint>
#include <optional>

namespace orv {

struct Machine;

// The loop's time keeping. All times are low 32 bits of the host counter
// (Host::time_stamp); intervals are unsigned differences modulo 2^32.
struct Pacing {
    uint32_t cycles_per_second = 0;
    uint32_t frame_cycles = 0;      // cycles_per_second / 60
    uint32_t delay_unit_cycles = 0; // cycles_per_second / 256
    uint32_t last_frame_tick = 0;   // counter when the last display frame became due
    uint32_t last_delay_tick = 0;   // counter at the last delay tick or the start of a delay
};

// Pacing for a counter of frequency_mhz MHz; the product wraps modulo 2^32.
Pacing make_pacing(uint32_t frequency_mhz);
// Pacing for a counter that runs at cycles_per_second.
Pacing pacing_for_rate(uint32_t cycles_per_second);

// The counter rate in MHz from two readings of the counter and of a millisecond
// clock taken about one second apart; both divisions round to nearest, halves up.
uint32_t frequency_from_measurement(uint64_t counter_before, uint64_t counter_after,
                                    uint32_t ms_before, uint32_t ms_after);

// The key work of a display frame: the key-state table is copied to the previous
// one and refreshed from the host; when no new key is pending, ScanNewKey runs.
void refresh_keys(Machine& m);

// One idle call: nothing unless a program runs and is not paused; otherwise one step
// (or one delay tick while a delay runs), then the display frame when one is due
// (present the screen, refresh_keys), and, when the program has ended, close_program
// and Host::show_program_ended. A step that starts a delay also starts its first
// tick period. Returns true when it called step.
bool OnIdle(Machine& m, Pacing& pacing);

// Counter counts left before the next display frame is due, measured from now.
uint32_t cycles_until_frame(const Pacing& pacing, uint32_t now);
// Counter counts left before the next delay tick may be taken, measured from now.
uint32_t cycles_until_delay_tick(const Pacing& pacing, uint32_t now);

// Counter counts until OnIdle can change anything: 0 when it can now, nothing when
// only an event can give the machine work (no program, or stopped at a break). A host
// that sleeps between calls sleeps that long.
std::optional<uint32_t> counts_until_work(const Machine& m, const Pacing& pacing, uint32_t now);

// For a host whose counter advances exactly one count per idle call (a virtual
// clock): does in one batch what the OnIdle calls at now, now + 1, ... do while only
// steps happen, at most max_steps of them. The batch stops before the first display
// frame that is due at or after now + quiet_counts. The host vouches that frames due
// before then change nothing (it draws nothing, and its key state stays all clear as
// it already is), so the batch runs through them and moves last_frame_tick as they
// would have. It also stops after a step that pauses the program, starts a delay or
// waits for a key (the following OnIdle call deals with that) and after one that
// ends it (then closes it as OnIdle would). Returns the number of steps; the caller
// advances its counter by as many.
uint64_t run_idle_steps(Machine& m, Pacing& pacing, uint32_t now, uint64_t max_steps,
                        uint64_t quiet_counts = 0);

// For a host with a real counter: does in one batch what successive OnIdle calls do
// while no display frame becomes due, at most max_steps steps. The counter is read
// once at the start; when a frame is due then, nothing happens (OnIdle's turn). The
// steps themselves take time, so a frame that falls due during the batch is taken by
// the next OnIdle call, as after any slow call. Stops after a step that pauses the
// program, starts a delay (whose first tick period then starts at a fresh reading)
// or waits for a key, and after one that ends it (then closes it as OnIdle would).
// Returns the number of steps.
uint64_t run_idle_batch(Machine& m, Pacing& pacing, uint64_t max_steps);

} // namespace orv
