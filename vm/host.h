// The seam between the machine and whatever hosts it. vm/ and syslib/ reach the
// outside world (clock, keyboard, dialogs, launcher, front-end state) only through
// this interface; the Qt simulator, the headless runner and the tests each supply one.
#pragma once

#include <cstdint>
#include <string>

namespace orv {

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
};

// A host with the real clock and no window: the default for tools and tests.
class PlainHost : public Host {
public:
    uint64_t time_stamp() override;
    LocalTime local_time() override;
};

} // namespace orv
