// The machine's counter: held, sped up or limited, never jumping.
#include "apps/pelliard/machine_clock.h"

#include <algorithm>
#include <utility>

namespace orv::frontend {

// Both bases start at the same host reading, so until the first change the machine's counter
// equals the host counter.
MachineClock::MachineClock(Source source) : source_(std::move(source)) {
    host_base_ = source_();
    machine_base_ = host_base_; // unpaused, the machine reads the host counter itself
}

// Held, the count stands at machine_base_; otherwise host counts since host_base_ are scaled by
// speed_ and capped at any limit. Example: bases 1000 and 500, host 520, speed 4 gives 1080, or
// 1050 under a limit of 1050.
uint64_t MachineClock::at(uint64_t host) const {
    if (held_) return machine_base_;
    const uint64_t count = machine_base_ + (host - host_base_) * speed_;
    return limit_ ? std::min(count, *limit_) : count;
}

// The count is taken with the old settings before any caller changes them, so the new settings
// continue from it.
void MachineClock::Rebase() {
    const uint64_t host = source_();
    machine_base_ = at(host);
    host_base_ = host;
}

void MachineClock::Hold() {
    Rebase();
    held_ = true;
    limit_.reset();
}

void MachineClock::Release() {
    Rebase();
    held_ = false;
    limit_.reset();
}

void MachineClock::SetSpeed(uint32_t factor) {
    Rebase();
    // A factor of 0 is raised to 1, so the counter never stops through the speed.
    speed_ = std::max<uint32_t>(factor, 1);
}

void MachineClock::RunUntil(uint64_t limit) {
    Rebase();
    held_ = false;
    // A limit already passed becomes the present count, so the counter stays put instead of going
    // back.
    limit_ = std::max(limit, machine_base_);
}

} // namespace orv::frontend
