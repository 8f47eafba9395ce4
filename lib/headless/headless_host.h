// The runner's host: a virtual clock and no window, so runs are repeatable. The
// counter runs at a fixed number of counts per second of virtual time (one count per
// step); the local time, the scripted keys and the file dialog's answer all follow it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/headless/key_script.h"
#include "vm/host.h"

namespace orv::run {

class HeadlessHost : public Host {
public:
    // counts_per_second >= 1; the local time starts at the host's present local time.
    explicit HeadlessHost(uint32_t counts_per_second = 1'000'000);

    uint64_t time_stamp() override { return counter_; }
    LocalTime local_time() override;
    void read_key_state(std::array<uint8_t, 256>& state) override;
    bool choose_file(const std::string& initial_folder, std::string& chosen) override;
    // A display frame: passed on to the frame sink, when there is one.
    void present_screen(const Machine& m) override {
        if (frame_sink_) frame_sink_(m);
    }

    uint32_t counts_per_second() const { return counts_per_second_; }
    // Key script times are kept in milliseconds: they follow a change of rate.
    void set_counts_per_second(uint32_t counts);
    void advance(uint64_t counts) { counter_ += counts; }
    // Goes on from a save state: the counter as it was at the save, and the last
    // key-state refresh at the display frame that was last due then (a refresh comes
    // with every frame).
    void resume_at(uint64_t counter, uint64_t last_refresh) {
        counter_ = counter;
        last_refresh_ = last_refresh;
    }

    // The local time at virtual time 0 (a valid date and time).
    void set_clock_start(const LocalTime& start);
    void set_key_script(std::vector<ScriptedKey> keys);
    // The host path the file dialog answers with; without one it is cancelled.
    void set_chosen_file(std::string path) { chosen_file_ = std::move(path); }
    // A line marker stopped the program: remember where, and tell the launcher if
    // there is one (it may resume the machine before this returns).
    void report_break(Machine& m, uint32_t line) override {
        last_break_line_ = line;
        if (break_reporter_) break_reporter_(m, line);
    }
    void set_break_reporter(std::function<void(Machine&, uint32_t)> reporter) {
        break_reporter_ = std::move(reporter);
    }
    uint32_t last_break_line() const { return last_break_line_; }
    // Called with the machine at every display frame.
    void set_frame_sink(std::function<void(const Machine&)> sink) { frame_sink_ = std::move(sink); }

    // True once no scripted key can become held any more: every scripted key has been
    // released and a key-state refresh has seen that.
    bool key_input_exhausted() const { return last_refresh_ >= final_release_; }
    // Counts from now until a scripted key is next held (0 while one is held); the
    // largest value when none will be any more.
    uint64_t counts_until_key_held() const;
    // A key-state refresh that was left out because it could change nothing (all
    // keys released before and after) still counts as seen at that counter value.
    void note_refresh(uint64_t counter) { last_refresh_ = std::max(last_refresh_, counter); }

private:
    uint64_t counts_at_ms(uint64_t ms) const;

    uint64_t counter_ = 0;
    uint32_t counts_per_second_;
    int64_t clock_start_ms_ = 0; // calendar milliseconds since 1970-01-01 00:00:00
    std::vector<ScriptedKey> keys_;
    uint64_t final_release_ = 0; // counter value when the last scripted key is released
    uint64_t last_refresh_ = 0;
    std::optional<std::string> chosen_file_;
    std::function<void(const Machine&)> frame_sink_;
    uint32_t last_break_line_ = 0;
    std::function<void(Machine&, uint32_t)> break_reporter_;
};

// Parses "YYYY-MM-DD HH:MM:SS" (a valid date, years 1-9999) into a local time with
// its weekday; nullopt when the text is not one.
std::optional<LocalTime> parse_clock(const std::string& text);

} // namespace orv::run
