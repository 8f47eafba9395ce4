// The host loop on Qt's event loop. Waiting events are handled first; then, while a
// program runs, OnIdle calls (and batches of steps that stop exactly where OnIdle
// calls would) run for a slice of about a millisecond. When the machine has nothing
// to do before a display frame or a delay tick (it waits for a key, or a delay runs),
// the loop sleeps until just before that moment; with no program, or at a debugger
// break, it sleeps until an event comes. Modal dialogs and the popup menu run their
// own event loops, so the machine stands still while they are open.
//
// While the user pauses, the loop leaves the machine alone and sleeps until an event
// comes; while the user rewinds, it takes one state back every 1/60 s of host time.
// Every OnIdle call that takes a display frame is followed by Simulator::FrameTaken.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class QSocketNotifier;

namespace orv {
struct Machine;
struct Pacing;
} // namespace orv

namespace orv::frontend {

class Simulator;

class HostLoop {
public:
    explicit HostLoop(Simulator& simulator);
    HostLoop(const HostLoop&) = delete;
    HostLoop& operator=(const HostLoop&) = delete;
    ~HostLoop();

    // Runs until the simulator asks to quit.
    void Run();
    // Called by Run after every turn (the debug adapter reports stops there).
    void SetAfterTurn(std::function<void()> after_turn) { after_turn_ = std::move(after_turn); }
    // One turn of the loop: waiting events, then a slice of machine work or a sleep.
    void Turn();
    // OnIdle calls and step batches for about a millisecond of counter time; returns
    // early when the machine stops or only waits for a while.
    void RunSlice();
    // One OnIdle call and, when it took a display frame, Simulator::FrameTaken. Returns
    // true when it stepped.
    bool Idle();

    // Steps done by the slices so far.
    uint64_t steps() const { return steps_; }

private:
    // Sleeps until an event comes, or until counts of the machine's counter have
    // passed (host_counts: of the host counter).
    void Sleep(std::optional<uint32_t> counts, bool host_counts = false);
    // Machine work now (counts_until_work), none while the user holds the machine.
    std::optional<uint32_t> Work(uint32_t now) const;
    // While rewinding: a step back when 1/60 s has passed; then sleeps until the next.
    void RewindTurn();

    Simulator& simulator_;
    int timer_fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    uint64_t steps_ = 0;
    // Host counter at the last rewind step.
    uint64_t last_rewind_step_ = 0;
    std::function<void()> after_turn_;
};

} // namespace orv::frontend
