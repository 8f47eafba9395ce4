// The simulator's clock (host local time plus an offset) and the functions that
// read and set it: GetSecondFraction, GetDateTime, SetDateTime.
#include <chrono>

#include "syslib/clock.h"
#include "syslib/system_functions.h"
#include "vm/host.h"
#include "vm/machine.h"

namespace orv {

namespace {

constexpr int64_t MILLISECONDS_PER_DAY = 86'400'000;

int64_t offset_of(const ClockState& c) { return c.offset_seconds * 1000 + c.offset_milliseconds; }

} // namespace

int64_t calendar_milliseconds(const LocalTime& t) {
    using namespace std::chrono;
    const sys_days date =
        year{t.year} / month{static_cast<unsigned>(t.month)} / day{static_cast<unsigned>(t.day)};
    const int64_t seconds = (int64_t(t.hour) * 60 + t.minute) * 60 + t.second;
    return int64_t(date.time_since_epoch().count()) * MILLISECONDS_PER_DAY + seconds * 1000 +
           t.millisecond;
}

LocalTime calendar_time(int64_t milliseconds) {
    using namespace std::chrono;
    int64_t days_since_epoch = milliseconds / MILLISECONDS_PER_DAY;
    int64_t rest = milliseconds % MILLISECONDS_PER_DAY;
    if (rest < 0) {
        rest += MILLISECONDS_PER_DAY;
        --days_since_epoch;
    }
    const sys_days date{days{days_since_epoch}};
    const year_month_day ymd{date};
    LocalTime t;
    t.year = static_cast<int>(ymd.year());
    t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    t.weekday = static_cast<int>(weekday{date}.c_encoding());
    t.millisecond = static_cast<int>(rest % 1000);
    const int64_t seconds = rest / 1000;
    t.second = static_cast<int>(seconds % 60);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.hour = static_cast<int>(seconds / 3600);
    return t;
}

bool is_valid_clock_time(int year, int month, int day, int hour, int minute, int second) {
    using namespace std::chrono;
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    const year_month_day date{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                              std::chrono::day{unsigned(day)}};
    return date.ok() && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 &&
           second <= 59;
}

LocalTime simulated_time(Machine& m) {
    return calendar_time(calendar_milliseconds(m.host->local_time()) + offset_of(m.clock));
}

bool set_simulated_time(Machine& m, const LocalTime& time) {
    if (!is_valid_clock_time(time.year, time.month, time.day, time.hour, time.minute,
                             time.second) ||
        time.millisecond < 0 || time.millisecond > 999)
        return false;
    const int64_t offset =
        calendar_milliseconds(time) - calendar_milliseconds(m.host->local_time());
    // Split so that the millisecond part is 0-999 (floor division).
    int64_t seconds = offset / 1000;
    int64_t milliseconds = offset % 1000;
    if (milliseconds < 0) {
        milliseconds += 1000;
        --seconds;
    }
    m.clock.offset_seconds = seconds;
    m.clock.offset_milliseconds = static_cast<int32_t>(milliseconds);
    return true;
}

// -> 0-255: the position within the current second in units of 1/256 s.
void GetSecondFraction(Machine& m) {
    const uint32_t milliseconds = static_cast<uint32_t>(simulated_time(m).millisecond);
    const uint32_t fraction = milliseconds * 256 / 1000;
    m.a = fraction < 255 ? fraction : 255;
    push_a(m);
}

// record address: year (16 bits), month, day, hour, minute, second, day of week.
void GetDateTime(Machine& m) {
    const uint16_t record = static_cast<uint16_t>(pop(m));
    const LocalTime t = simulated_time(m);
    write16(m, record, static_cast<uint16_t>(t.year));
    const int fields[] = {t.month, t.day, t.hour, t.minute, t.second, t.weekday};
    for (unsigned i = 0; i < 6; ++i) write8(m, uint16_t(record + 2 + i), uint8_t(fields[i]));
}

// record address: sets the simulator's clock to the record's time with 0 milliseconds.
// The host computer's clock is never touched. An invalid time is ignored, as a clock
// that refuses it would; the day-of-week byte is not read.
void SetDateTime(Machine& m) {
    const uint16_t record = static_cast<uint16_t>(pop(m));
    LocalTime t;
    t.year = read16(m, record);
    t.month = read8(m, uint16_t(record + 2));
    t.day = read8(m, uint16_t(record + 3));
    t.hour = read8(m, uint16_t(record + 4));
    t.minute = read8(m, uint16_t(record + 5));
    t.second = read8(m, uint16_t(record + 6));
    t.millisecond = 0;
    set_simulated_time(m, t);
}

} // namespace orv
