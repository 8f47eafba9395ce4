// The seam between the machine and whatever hosts it. vm/ and syslib/ reach the
// outside world (clock, keyboard, dialogs, launcher, front-end state) only through
// this interface; the Qt simulator, the headless runner and the tests each supply one.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace orv {

struct Machine;

// A broken-down local time, as the host's clock gives it.
struct LocalTime {
    int year = 2000;
    int month = 1;  // 1-12
    int day = 1;    // 1-31
    int hour = 0;   // 0-23
    int minute = 0; // 0-59
    int second = 0; // 0-59
    int millisecond = 0;
    int weekday = 6; // 0 = Sunday
};

class Host {
public:
    virtual ~Host() = default;

    // Free-running processor counter; seeds the random generator.
    virtual uint64_t time_stamp() = 0;
    // The host's local time.
    virtual LocalTime local_time() = 0;

    // Front-end state the loader operations keep current. A host without a window
    // ignores them.
    virtual void reset_presentation() {}
    virtual void set_program_commands_enabled(bool /*enabled*/) {}
    virtual void invalidate_window() {}

    // The host loop's display frame and end of program. A host without a window
    // draws nothing; one without a keyboard reports every key released.
    virtual void present_screen(const Machine& /*m*/) {}
    // Fills the 256 entries, indexed by virtual-key code; bit 7 set = held.
    virtual void read_key_state(std::array<uint8_t, 256>& state) { state.fill(0); }
    // The program ended and was closed: the window goes back to its start picture.
    virtual void show_program_ended() {}

    // The open-file dialog, starting in initial_folder (a host path ending with '/').
    // True with the chosen file's host path (UTF-8); false when the user cancels.
    virtual bool choose_file(const std::string& /*initial_folder*/, std::string& /*chosen*/) {
        return false;
    }
    // The program stopped at a line marker (paused is set). A host with a launcher
    // sends it the break report and may resume the machine (stop_mode, paused) before
    // it returns; without one the machine stays stopped until a reset or close.
    virtual void report_break(Machine& /*m*/, uint32_t /*line*/) {}
    // A program changed its current folder (a host path ending with '/'); a host
    // that keeps a working folder follows it.
    virtual void working_folder_changed(const std::string& /*folder*/) {}
};

// A host with the real clock and no window: the default for tools and tests.
class PlainHost : public Host {
public:
    uint64_t time_stamp() override;
    LocalTime local_time() override;
};

} // namespace orv
