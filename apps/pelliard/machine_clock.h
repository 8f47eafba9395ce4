// The counter the machine sees (Simulator::time_stamp). It follows the host counter,
// but the user can hold it (pause, rewind), run it faster than the host counter (fast
// forward) or let it run up to a given count and stop there (frame advance). It never
// jumps: after every change it goes on from the count it had reached, so a resumed
// program has nothing to catch up.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace orv::frontend {

class MachineClock {
public:
    // Where the host counter is read; the window uses read_counter, tests a counter of
    // their own.
    using Source = std::function<uint64_t()>;

    explicit MachineClock(Source source);

    // The machine's counter now.
    uint64_t now() const { return at(source_()); }
    // The host counter now.
    uint64_t host_now() const { return source_(); }

    // While held the counter stands still.
    void Hold();
    void Release();
    bool held() const { return held_; }

    // Machine counts per host count (1 at normal speed).
    void SetSpeed(uint32_t factor);
    uint32_t speed() const { return speed_; }

    // Releases the counter but lets it go no further than limit, where it stays until
    // Hold or Release.
    void RunUntil(uint64_t limit);
    bool limited() const { return limit_.has_value(); }

    // Host counts that pass while the machine's counter advances by machine_counts.
    uint64_t host_counts(uint64_t machine_counts) const {
        return speed_ > 1 ? machine_counts / speed_ : machine_counts;
    }

private:
    uint64_t at(uint64_t host) const;
    // Starts counting afresh from the present count.
    void Rebase();

    Source source_;
    uint64_t machine_base_ = 0; // the machine's count at host_base_
    uint64_t host_base_ = 0;
    uint32_t speed_ = 1;
    bool held_ = false;
    std::optional<uint64_t> limit_;
};

} // namespace orv::frontend
