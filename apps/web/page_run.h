// The page's virtual clock: the runner's host and loop (apps/orvrun) driven a piece at
// a time. The counter advances one count per step at a fixed rate, exactly as in
// orvrun; the page asks it to run up to a virtual time, and the keys the user presses
// in between are held from the time the last run reached, as a key script would hold
// them. The same class runs a program to its end as fast as it can, for benchmarks.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "lib/headless/headless_host.h"
#include "lib/headless/run_loop.h"

namespace orv::web {

class VirtualRun {
public:
    // The machine's host becomes this run's (counts_per_second counts a second).
    VirtualRun(Machine& m, uint32_t counts_per_second);

    // After a program is loaded: the counter, the steps and the keys start again.
    void Start();
    // Runs every OnIdle call before virtual time ms (from the start); a run that cannot
    // go on (the program ended, or waits for a key that no held key can bring) stops
    // earlier. Returns how it stopped.
    run::RunOutcome RunUntil(uint64_t ms);
    // Runs until the program ends, waits for a key that cannot come, or max_steps.
    run::RunReport RunToEnd(uint64_t max_steps);

    // A key pressed or released now: from the virtual time the last run reached.
    void Press(uint8_t virtual_key);
    void Release(uint8_t virtual_key);

    uint64_t steps() const { return steps_; }
    // The virtual time reached, in milliseconds.
    uint64_t reached_ms() const { return reached_ms_; }
    run::HeadlessHost& host() { return host_; }

private:
    run::RunReport Run(run::RunControl control);

    Machine& m_;
    run::HeadlessHost host_;
    std::optional<Pacing> pacing_;
    uint64_t steps_ = 0;
    uint64_t reached_ms_ = 0;
    std::vector<run::ScriptedKey> keys_;
};

} // namespace orv::web
