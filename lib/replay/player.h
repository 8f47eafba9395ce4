// Replaying a recording: the player puts the recorded program, state and files into a
// machine and is the machine's host while it runs the recorded events again. Steps run
// in batches exactly up to each event; a display frame presents the screen and reads
// the recorded keys; the local times and the file dialog's answers come from the
// recording in the order the program asks for them. Every frame's screen and the final
// machine are compared with the recording, and the first difference ends the replay.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "lib/replay/recording_file.h"
#include "vm/host.h"
#include "vm/machine.h"

namespace orv::replay {

enum class ReplayStatus {
    Running,  // a frame was replayed and more events follow
    Finished, // every event replayed, and the final machine is the recorded one
    Diverged, // the machine went another way than the recording (see message())
};

class Player : public Host {
public:
    // presenter, when given, is shown what a front end shows: the display frames, the
    // presentation resets, the window's invalidations and the end of the program.
    explicit Player(Host* presenter = nullptr) : presenter_(presenter) {}

    // Writes the recorded files into root_folder (an existing folder; files of the same
    // names are replaced), sets it as the machine's root folder, loads the program from
    // the recording and puts the start state into the machine, which then has this
    // player as its host. False with the reason in error.
    bool load(Machine& m, Recording recording, const std::string& root_folder, std::string& error);

    // Replays events up to and including the next display frame, or to the end.
    ReplayStatus run_to_next_frame();
    // Replays every event left.
    ReplayStatus run_to_end();

    // Where and how the replay went another way; "" while it has not.
    const std::string& message() const { return message_; }
    uint64_t steps() const { return steps_; }
    uint64_t frames() const { return frames_; }
    const Recording& recording() const { return recording_; }

    // ---- The machine's host.
    uint64_t time_stamp() override { return steps_; }
    LocalTime local_time() override;
    void read_key_state(std::array<uint8_t, 256>& state) override { state = keys_; }
    bool choose_file(const std::string& initial_folder, std::string& chosen) override;
    void present_screen(const Machine& m) override {
        if (presenter_) presenter_->present_screen(m);
    }
    void reset_presentation() override {
        if (presenter_) presenter_->reset_presentation();
    }
    void invalidate_window() override {
        if (presenter_) presenter_->invalidate_window();
    }
    void show_program_ended() override {
        if (presenter_) presenter_->show_program_ended();
    }

private:
    // Runs one event; false when the replay has stopped (finished or diverged).
    bool run_event(const Event& event);
    // Takes count steps with run_steps; false (and the message) when the machine
    // cannot take them as the recording did.
    bool take_steps(uint64_t count);
    bool diverge(const std::string& what);
    // The final machine against the recorded final state.
    bool check_final_state();
    std::string where() const;

    Host* presenter_;
    Machine* machine_ = nullptr;
    Recording recording_;
    std::string root_folder_;
    std::array<uint8_t, 256> keys_{};
    std::size_t next_event_ = 0;
    std::size_t next_answer_ = 0;
    uint64_t steps_ = 0;
    uint64_t frames_ = 0;
    ReplayStatus status_ = ReplayStatus::Running;
    std::string message_;
    // A host answer the recording did not have, found while steps ran.
    std::string answer_fault_;
};

} // namespace orv::replay
