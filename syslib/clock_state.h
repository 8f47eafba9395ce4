// State of the random generator and the simulator's clock, with the operations on
// the clock that the date-time functions and the front ends share.
#pragma once

#include <cstdint>

namespace orv {

struct Machine;
struct LocalTime;

// The simulator's clock is the host's local time plus an offset. Setting the clock
// changes only the offset, never the host computer's clock, and the offset lives as
// long as the process: machine initialisation leaves it alone, as a device clock
// outlives the programs that set it.
struct ClockState {
    uint32_t random_seed = 0;
    int64_t offset_seconds = 0;      // simulator clock minus host local time, whole seconds
    int32_t offset_milliseconds = 0; // and the rest of it, 0-999
};

// A broken-down time as milliseconds since 1970-01-01 00:00 of the same calendar,
// with no time zone (offsets are differences of local calendar times), and back,
// with the day of the week.
int64_t calendar_milliseconds(const LocalTime& t);
LocalTime calendar_time(int64_t milliseconds);

// Whether the fields name a real date and time the clock can hold: years 1601 to
// 30827, months 1-12, a day that the month has (leap years counted), hours 0-23,
// minutes and seconds 0-59.
bool is_valid_clock_time(int year, int month, int day, int hour, int minute, int second);

// The simulator's clock now: host local time plus the offset, with the day of week.
LocalTime simulated_time(Machine& m);

// Makes the simulator's clock read the given time, milliseconds included, from now on.
// A time that is_valid_clock_time refuses changes nothing; the result says which.
bool set_simulated_time(Machine& m, const LocalTime& time);

} // namespace orv
