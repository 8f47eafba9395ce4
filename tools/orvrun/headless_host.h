// The runner's host: a virtual clock and no window, so runs are repeatable.
#pragma once

#include <cstdint>

#include "vm/host.h"

namespace orv::run {

class HeadlessHost : public Host {
public:
    // Virtual processor counter: advanced by the runner, not by wall time.
    uint64_t time_stamp() override { return counter_; }
    LocalTime local_time() override;

    void advance(uint64_t ticks) { counter_ += ticks; }

private:
    uint64_t counter_ = 0;
    PlainHost real_;
};

} // namespace orv::run
