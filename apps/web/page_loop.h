// The page's host loop. The browser calls it once per animation frame; it runs the
// shared OnIdle (vm/host_loop.h) with the same display frames and delay ticks as the
// desktop window. The machine's counter follows the browser's clock while the machine
// steps; while it only waits (a delay, or a frame that may bring a key), the counter
// moves straight to the moment of the next tick or frame, as long as that moment has
// already come on the browser's clock. So the ticks that fell due between two
// animation frames are all taken, each at its own counter value, and a delay lasts as
// long as on the desktop without the page spinning in between. A program that waits
// for a key while no key is held gives the page nothing to do until a key event.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "vm/host.h"
#include "vm/host_loop.h"
#include "vm/key_map.h"

namespace orv::web {

// The counter the page's machine sees runs at 1 GHz (nanoseconds of browser time), as
// a desktop counter of Frequency 1000.
inline constexpr uint32_t PAGE_COUNTS_PER_SECOND = 1'000'000'000;

inline constexpr int LCD_PIXELS_WIDTH = 160;
inline constexpr int LCD_PIXELS_HEIGHT = 80;

// The page's host: its counter, its keyboard, and the display frames' pictures.
class PageHost : public Host {
public:
    uint64_t time_stamp() override { return counter_; }
    LocalTime local_time() override { return PlainHost().local_time(); }
    void present_screen(const Machine& m) override;
    void read_key_state(std::array<uint8_t, 256>& state) override { state = keyboard_.read(); }
    void show_program_ended() override { ended_ = true; }

    KeyStateTable& keyboard() { return keyboard_; }
    const KeyStateTable& keyboard() const { return keyboard_; }

    uint64_t counter() const { return counter_; }
    void set_counter(uint64_t counter) { counter_ = counter; }

    // The screen of the last display frame, one byte a pixel (1 lit), rows top first.
    const std::array<uint8_t, LCD_PIXELS_WIDTH * LCD_PIXELS_HEIGHT>& pixels() const {
        return pixels_;
    }
    // Display frames presented so far.
    uint64_t frames() const { return frames_; }
    // True once after a program ended (the page shows its start picture then).
    bool take_ended() {
        const bool ended = ended_;
        ended_ = false;
        return ended;
    }

private:
    uint64_t counter_ = 0;
    KeyStateTable keyboard_;
    std::array<uint8_t, LCD_PIXELS_WIDTH * LCD_PIXELS_HEIGHT> pixels_{};
    uint64_t frames_ = 0;
    bool ended_ = false;
};

enum class SliceResult {
    NoProgram,       // nothing runs (no program, or it ended)
    WaitingForEvent, // it waits for a key and nothing is held: call again after a key event
    Busy,            // call again at the next animation frame
};

class PageLoop {
public:
    // wall: the browser's clock in PAGE_COUNTS_PER_SECOND counts.
    PageLoop(Machine& m, PageHost& host, std::function<uint64_t()> wall);

    // A program was loaded or reset: the counter takes the browser's time and the
    // pacing starts afresh.
    void Start();
    // Runs the machine up to the browser's present time, for at most budget counts of
    // browser time.
    SliceResult RunSlice(uint64_t budget);

    uint64_t steps() const { return steps_; }
    const Pacing& pacing() const { return pacing_; }

    // The longest stretch of browser time the counter makes up after a pause (a hidden
    // page gets no animation frames); what lies beyond it is passed over.
    static constexpr uint64_t MAX_LAG = PAGE_COUNTS_PER_SECOND / 4;

private:
    // The counter moved on by more than the loop's usual steps: a display frame is due
    // at once, and a running delay takes its next tick, so that no 32-bit interval
    // wraps.
    void Rejoin(uint64_t counter);
    bool QuietWait() const;

    Machine& m_;
    PageHost& host_;
    std::function<uint64_t()> wall_;
    Pacing pacing_;
    uint64_t steps_ = 0;
    bool idle_ = false;
    bool was_waiting_ = false;
    uint64_t frames_at_wait_ = 0;
};

} // namespace orv::web
