// The runner's host: virtual counter, local time on virtual time, scripted keys and
// the file dialog's fixed answer.
#include "headless_host.h"

#include <algorithm>

namespace orv::run {

namespace {

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t year, int month, int day) {
    // Counts years from March, so January and February belong to the previous year and a leap day
    // falls at the end of the year. For 1970-01-01: year becomes 1969, era 4, year_of_era 369,
    // day_of_year 306, day_of_era 135080, and 4·146097 + 135080 − 719468 = 0.
    year -= month <= 2;
    // Subtracting 399 makes the division round down for negative years, so era is a floor.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t year_of_era = year - era * 400;
    const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

LocalTime civil_from_seconds(int64_t seconds, int millisecond) {
    // Rounds down for negative times: −1 second gives days −1 and rest 86399, which is 23:59:59 of
    // the day before.
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t day_of_era = z - era * 146097;
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t mp = (5 * day_of_year + 2) / 153;
    LocalTime t;
    t.day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(year_of_era + era * 400 + (t.month <= 2));
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    t.millisecond = millisecond;
    // days % 7 can be negative, so 11 is added before the final % 7. Days 0 gives 4 (Thursday,
    // with Sunday as 0), and −1 gives 3.
    t.weekday = static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    return t;
}

int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // month must be in 1..12 because it indexes kDays.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

HeadlessHost::HeadlessHost(uint32_t counts_per_second)
    : counts_per_second_(std::max<uint32_t>(counts_per_second, 1)) {
    // The virtual clock starts at the host's real local time until set_clock_start replaces it.
    set_clock_start(PlainHost().local_time());
}

void HeadlessHost::set_clock_start(const LocalTime& start) {
    // Stores the start as plain seconds since 1970 with no time zone. civil_from_seconds undoes
    // exactly this, so local_time returns the given wall-clock fields.
    clock_start_seconds_ = days_from_civil(start.year, start.month, start.day) * 86400 +
                           start.hour * 3600 + start.minute * 60 + start.second;
    clock_start_ms_ = start.millisecond;
}

LocalTime HeadlessHost::local_time() {
    // Splitting into whole seconds and a remainder avoids multiplying the full counter by 1000.
    // With 1000000 counts per second and a counter of 2500000, this gives 2·1000 +
    // 500000·1000/1000000 = 2500 ms.
    const uint64_t elapsed_ms = counter_ / counts_per_second_ * 1000 +
                                counter_ % counts_per_second_ * 1000 / counts_per_second_;
    // The start's milliseconds are added here so they carry into the seconds below.
    const uint64_t total_ms = elapsed_ms + static_cast<uint64_t>(clock_start_ms_);
    return civil_from_seconds(clock_start_seconds_ + static_cast<int64_t>(total_ms / 1000),
                              static_cast<int>(total_ms % 1000));
}

uint64_t HeadlessHost::counts_at_ms(uint64_t ms) const {
    // ms < 2^33 and counts_per_second < 2^32: the product fits in 64 bits.
    return ms * counts_per_second_ / 1000;
}

void HeadlessHost::set_key_script(std::vector<ScriptedKey> keys) {
    keys_ = std::move(keys);
    final_release_ = 0;
    for (const ScriptedKey& key : keys_)
        final_release_ = std::max(final_release_, counts_at_ms(key.down_ms + key.hold_ms));
}

uint64_t HeadlessHost::counts_until_key_held() const {
    // Gives the counts until the earliest key that is still to be held, 0 if one is held now, or
    // UINT64_MAX if none remain. A key with a hold time of 0 is never counted.
    uint64_t until = UINT64_MAX;
    for (const ScriptedKey& key : keys_) {
        const uint64_t down = counts_at_ms(key.down_ms);
        const uint64_t up = counts_at_ms(key.down_ms + key.hold_ms);
        if (down >= up || up <= counter_) continue; // never held, or held no more
        until = std::min(until, down > counter_ ? down - counter_ : 0);
    }
    return until;
}

void HeadlessHost::read_key_state(std::array<uint8_t, 256>& state) {
    state.fill(0);
    for (const ScriptedKey& key : keys_) {
        // A key is down over the half-open range [down, release), and 0x80 marks it pressed.
        if (counter_ >= counts_at_ms(key.down_ms) &&
            counter_ < counts_at_ms(key.down_ms + key.hold_ms))
            state[key.host_key] = 0x80;
    }
    // Records the counter value of the latest key read.
    last_refresh_ = counter_;
}

bool HeadlessHost::choose_file(const std::string& /*initial_folder*/, std::string& chosen) {
    // Gives the fixed answer without looking at the folder, and reports cancel when no answer was
    // set.
    if (!chosen_file_) return false;
    chosen = *chosen_file_;
    return true;
}

std::optional<LocalTime> parse_clock(const std::string& text) {
    static constexpr char kPattern[] = "dddd-dd-dd dd:dd:dd";
    // Only the exact 19-character form "YYYY-MM-DD hh:mm:ss" passes; 'd' in the pattern stands for
    // any digit.
    if (text.size() != sizeof kPattern - 1) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) return std::nullopt;
    }
    const auto field = [&text](std::size_t at, std::size_t length) {
        // stoi is only reached on fields that were checked to be all digits.
        return std::stoi(text.substr(at, length));
    };
    const int year = field(0, 4), month = field(5, 2), day = field(8, 2);
    const int hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
    // The day is checked against the real month length, so 2023-02-29 is refused and 2024-02-29
    // accepted. Digit-only fields cannot be negative, so hour, minute and second need only an
    // upper bound.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) ||
        hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.millisecond = 0;
    // The weekday comes from converting midnight of that date.
    t.weekday = civil_from_seconds(days_from_civil(year, month, day) * 86400, 0).weekday;
    return t;
}

} // namespace orv::run
