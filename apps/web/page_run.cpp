// The page's virtual clock on the runner's loop.
#include "apps/web/page_run.h"

#include <algorithm>

#include "lib/headless/key_script.h"

namespace orv::web {

namespace {

// A key still held has no end yet; the script's times stay below 2^33 ms.
constexpr uint64_t OPEN_END_MS = (uint64_t{1} << 33) - 1;

} // namespace

VirtualRun::VirtualRun(Machine& m, uint32_t counts_per_second) : m_(m), host_(counts_per_second) {
    m_.host = &host_;
}

void VirtualRun::Start() {
    host_.resume_at(0, 0);
    pacing_.reset();
    steps_ = 0;
    reached_ms_ = 0;
    keys_.clear();
    host_.set_key_script(keys_);
}

run::RunReport VirtualRun::Run(run::RunControl control) {
    if (pacing_) control.start = run::RunControl::Start{*pacing_, steps_, std::nullopt};
    const run::RunReport report = run::run_host_loop(m_, host_, control);
    pacing_ = report.pacing;
    steps_ = report.steps;
    return report;
}

run::RunOutcome VirtualRun::RunUntil(uint64_t ms) {
    run::RunControl control;
    // The counter value of ms, as orvrun's --screenshot-at counts it.
    control.max_counts = ms * host_.counts_per_second() / 1000;
    if (control.max_counts <= host_.time_stamp()) {
        reached_ms_ = std::max(reached_ms_, ms);
        return run::RunOutcome::TimeLimit;
    }
    const run::RunReport report = Run(control);
    reached_ms_ = std::max(reached_ms_, ms);
    return report.outcome;
}

run::RunReport VirtualRun::RunToEnd(uint64_t max_steps) {
    run::RunControl control;
    control.max_steps = max_steps;
    return Run(control);
}

void VirtualRun::Press(uint8_t virtual_key) {
    if (virtual_key == 0) return;
    for (const run::ScriptedKey& key : keys_)
        if (key.host_key == virtual_key && key.down_ms + key.hold_ms == OPEN_END_MS) return;
    keys_.push_back({virtual_key, reached_ms_, OPEN_END_MS - reached_ms_});
    host_.set_key_script(keys_);
}

void VirtualRun::Release(uint8_t virtual_key) {
    for (run::ScriptedKey& key : keys_) {
        if (key.host_key != virtual_key || key.down_ms + key.hold_ms != OPEN_END_MS) continue;
        // Pressed and released at the same virtual time: held as long as a script's
        // key without a hold time.
        key.hold_ms = reached_ms_ > key.down_ms ? reached_ms_ - key.down_ms : run::DEFAULT_HOLD_MS;
    }
    host_.set_key_script(keys_);
}

} // namespace orv::web
