// The runner's host: virtual counter, local time on virtual time, scripted keys and
// the file dialog's fixed answer.
#include "lib/headless/headless_host.h"

#include <algorithm>
#include <chrono>

#include "syslib/clock.h"

namespace orv::run {

// The rate is clamped to at least 1 so that the divisions in local_time() and counts_at_ms() never
// divide by zero; virtual time 0 starts at the local time the plain host reports now.
HeadlessHost::HeadlessHost(uint32_t counts_per_second)
    : counts_per_second_(std::max<uint32_t>(counts_per_second, 1)) {
    set_clock_start(PlainHost().local_time());
}

void HeadlessHost::set_clock_start(const LocalTime& start) {
    clock_start_ms_ = calendar_milliseconds(start);
}

LocalTime HeadlessHost::local_time() {
    // Whole seconds and the remaining counts are converted apart, so the counter is never
    // multiplied by 1000 whole; at 1,000,000 counts a second, counter 2,500,000 gives 2*1000 +
    // 500,000*1000/1,000,000 = 2500 ms.
    const uint64_t elapsed_ms = counter_ / counts_per_second_ * 1000 +
                                counter_ % counts_per_second_ * 1000 / counts_per_second_;
    return calendar_time(clock_start_ms_ + static_cast<int64_t>(elapsed_ms));
}

uint64_t HeadlessHost::counts_at_ms(uint64_t ms) const {
    // ms < 2^33 and counts_per_second < 2^32: the product fits in 64 bits.
    return ms * counts_per_second_ / 1000;
}

void HeadlessHost::set_counts_per_second(uint32_t counts) {
    counts_per_second_ = counts ? counts : 1;
    // The script is stored again only to recompute final_release_, because key times stay in
    // milliseconds and their counter values change with the rate.
    set_key_script(std::move(keys_));
}

void HeadlessHost::set_key_script(std::vector<ScriptedKey> keys) {
    keys_ = std::move(keys);
    final_release_ = 0;
    // final_release_ becomes the latest release among all keys; an empty script leaves 0, so key
    // input counts as exhausted from the start.
    for (const ScriptedKey& key : keys_)
        final_release_ = std::max(final_release_, counts_at_ms(key.down_ms + key.hold_ms));
}

uint64_t HeadlessHost::counts_until_key_held() const {
    uint64_t until = UINT64_MAX;
    for (const ScriptedKey& key : keys_) {
        const uint64_t down = counts_at_ms(key.down_ms);
        const uint64_t up = counts_at_ms(key.down_ms + key.hold_ms);
        // A hold that rounds to no counts is never held: at 100 counts a second, a 5 ms press at
        // 1000 ms gives down 100 and up 1005*100/1000 = 100.
        if (down >= up || up <= counter_) continue; // never held, or held no more
        // A key already down gives 0; otherwise the counts until its press.
        until = std::min(until, down > counter_ ? down - counter_ : 0);
    }
    return until;
}

void HeadlessHost::read_key_state(std::array<uint8_t, 256>& state) {
    state.fill(0);
    for (const ScriptedKey& key : keys_) {
        // A key is down over the half-open range [down, up) of counter values, the same range
        // counts_until_key_held() uses.
        if (counter_ >= counts_at_ms(key.down_ms) &&
            counter_ < counts_at_ms(key.down_ms + key.hold_ms))
            state[key.host_key] = 0x80;
    }
    // This refresh is what key_input_exhausted() compares with the last release.
    last_refresh_ = counter_;
}

bool HeadlessHost::choose_file(const std::string& /*initial_folder*/, std::string& chosen) {
    // Without a set path the dialog reports cancel and leaves chosen untouched.
    if (!chosen_file_) return false;
    chosen = *chosen_file_;
    return true;
}

std::optional<LocalTime> parse_clock(const std::string& text) {
    static constexpr char kPattern[] = "dddd-dd-dd dd:dd:dd";
    // The length is checked first so that every index into the pattern is in range; each character
    // must then be a digit where the pattern has 'd' and the same literal elsewhere.
    if (text.size() != sizeof kPattern - 1) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) return std::nullopt;
    }
    const auto field = [&text](std::size_t at, std::size_t length) {
        return std::stoi(text.substr(at, length));
    };
    const int year = field(0, 4), month = field(5, 2), day = field(8, 2);
    const int hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month{unsigned(month)},
                                           std::chrono::day{unsigned(day)}};
    // Fields hold only digits, so none is negative; date.ok() rejects days past the month's end,
    // such as 2023-02-30.
    if (year < 1 || !date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.millisecond = 0;
    // The weekday comes from a round trip through calendar milliseconds rather than from the text.
    t.weekday = calendar_time(calendar_milliseconds(t)).weekday;
    return t;
}

} // namespace orv::run
