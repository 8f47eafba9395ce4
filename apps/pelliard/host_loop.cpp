// The host loop: event handling, slices of machine work, and sleeping while the
// machine only waits.
#include "apps/pelliard/host_loop.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "apps/pelliard/session_recording.h"
#include "apps/pelliard/simulator.h"
#include "vm/host_loop.h"
#include "vm/key_map.h"

namespace orv::frontend {

namespace {

// Steps per batch: a few microseconds of work between two looks at the counter.
constexpr uint64_t BATCH_STEPS = 4096;
// The loop wakes this long before a frame or delay tick and spins the rest, since a
// sleeping thread wakes up late by about this much.
constexpr uint64_t WAKE_LEAD_NS = 150'000;

uint64_t counts_to_ns(uint64_t counts, uint32_t cycles_per_second) {
    return cycles_per_second ? counts * 1'000'000'000u / cycles_per_second : 0;
}

uint32_t ns_to_counts(uint64_t ns, uint32_t cycles_per_second) {
    return static_cast<uint32_t>(ns * cycles_per_second / 1'000'000'000u);
}

} // namespace

HostLoop::HostLoop(Simulator& simulator) : simulator_(simulator) {
    timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timer_fd_ >= 0) {
        notifier_ = new QSocketNotifier(timer_fd_, QSocketNotifier::Read);
        QObject::connect(notifier_, &QSocketNotifier::activated, [fd = timer_fd_] {
            uint64_t expirations = 0;
            (void)::read(fd, &expirations, sizeof expirations);
        });
    }
}

HostLoop::~HostLoop() {
    delete notifier_;
    if (timer_fd_ >= 0) ::close(timer_fd_);
}

void HostLoop::Run() {
    while (!simulator_.quit_requested()) {
        Turn();
        if (after_turn_) after_turn_();
    }
}

std::optional<uint32_t> HostLoop::Work(uint32_t now) const {
    if (simulator_.machine_held()) return std::nullopt;
    return counts_until_work(simulator_.machine(), simulator_.pacing(), now);
}

void HostLoop::Turn() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (simulator_.quit_requested()) return;
    if (simulator_.rewinding()) return RewindTurn();
    const Pacing& pacing = simulator_.pacing();
    const uint32_t now = static_cast<uint32_t>(simulator_.time_stamp());
    const std::optional<uint32_t> wait = Work(now);
    const uint32_t lead = ns_to_counts(WAKE_LEAD_NS, pacing.cycles_per_second);
    if (wait && *wait <= lead) {
        RunSlice();
        return;
    }
    // A record of the launcher that has already arrived (a resume) is handled now: it
    // would not wake the sleep below.
    simulator_.PollLauncher();
    if (Work(now) != wait) return;
    Sleep(wait ? std::optional<uint32_t>(*wait - lead) : std::nullopt);
}

void HostLoop::RewindTurn() {
    const uint32_t period = simulator_.pacing().frame_cycles; // 1/60 s of host counts
    const uint64_t now = simulator_.clock().host_now();
    if (now - last_rewind_step_ >= period) {
        last_rewind_step_ = now;
        simulator_.RewindStep();
        return;
    }
    Sleep(static_cast<uint32_t>(period - (now - last_rewind_step_)), true);
}

bool HostLoop::Idle() {
    Machine& m = simulator_.machine();
    Pacing& pacing = simulator_.pacing();
    const uint32_t last_frame = pacing.last_frame_tick;
    session_recording().BeforeIdle(pacing);
    const bool stepped = OnIdle(m, pacing);
    session_recording().AfterIdle(stepped, pacing);
    if (stepped) {
        ++steps_;
        simulator_.CountSteps(1);
    }
    if (pacing.last_frame_tick != last_frame) simulator_.FrameTaken();
    return stepped;
}

void HostLoop::RunSlice() {
    Machine& m = simulator_.machine();
    Pacing& pacing = simulator_.pacing();
    const uint32_t slice = pacing.cycles_per_second / 1000;
    const uint32_t lead = ns_to_counts(WAKE_LEAD_NS, pacing.cycles_per_second);
    const uint32_t start = static_cast<uint32_t>(simulator_.time_stamp());
    for (uint32_t now = start; now - start < slice;
         now = static_cast<uint32_t>(simulator_.time_stamp())) {
        const std::optional<uint32_t> wait = Work(now);
        if (!wait || *wait > lead) return; // time to sleep, or nothing to do
        if (*wait == 0 && m.delay_count == 0) {
            const uint64_t done = run_idle_batch(m, pacing, BATCH_STEPS);
            steps_ += done;
            session_recording().AfterBatch(done);
            simulator_.CountSteps(done);
            if (done != 0) continue;
        }
        // A frame is due, a delay runs, or the machine waits for a key: one call.
        Idle();
    }
}

void HostLoop::Sleep(std::optional<uint32_t> counts, bool host_counts) {
    if (counts && timer_fd_ < 0) return; // no way to wake up in time: keep turning
    if (counts) {
        // In fast forward the machine's counts pass faster than the host's.
        const uint64_t host = host_counts ? *counts : simulator_.clock().host_counts(*counts);
        const uint64_t ns =
            std::max<uint64_t>(counts_to_ns(host, simulator_.pacing().cycles_per_second), 1);
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000u);
        when.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000u);
        timerfd_settime(timer_fd_, 0, &when, nullptr);
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (counts) {
        const itimerspec off{};
        timerfd_settime(timer_fd_, 0, &off, nullptr);
    }
}

} // namespace orv::frontend
