// The plain host: real clock, nothing else.
#include "vm/host.h"

#include <chrono>
#include <ctime>

namespace orv {

uint64_t PlainHost::time_stamp() {
    // The steady clock's raw tick count, in that clock's own period; it never goes backwards, so
    // only differences between readings matter.
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

LocalTime PlainHost::local_time() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    LocalTime t;
    // tm_year counts from 1900 and tm_mon from 0: tm_year 100 and tm_mon 0 give year 2000, month
    // 1.
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec;
    t.weekday = parts.tm_wday;
    // Taken from the same reading as the seconds, so they agree: 1234567 ms since the epoch gives
    // 567.
    t.millisecond = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    return t;
}

} // namespace orv
