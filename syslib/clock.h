// Operations on the simulator's clock that the date-time functions and the front ends
// share (its state, ClockState, is part of the machine record).
#pragma once

#include <cstdint>

#include "vm/clock_state.h"

namespace orv {

struct Machine;
struct LocalTime;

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
