// Recording a session: the front end tells the recorder what its host loop did (around
// every OnIdle call and after every batch of steps), what the host answered the program
// (the key table a frame read, local times, the file dialog) and when the user reset
// the program; the recorder keeps the events with the number of steps between them and,
// at the end, gives the whole recording.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "lib/replay/recording_file.h"
#include "lib/state/state.h"
#include "vm/machine.h"

namespace orv::replay {

class Recorder {
public:
    // Starts recording the machine's program as it is now, between two OnIdle calls:
    // its image, its state (with the host's clock), and the files below root_folder.
    // Returns "" or why no recording can start (no program runs, the files are too
    // large or cannot be read); a recording under way is dropped first.
    std::string begin(Machine& m, const std::string& program_path, const std::string& root_folder,
                      const state::HostClock& clock);
    bool active() const { return machine_ != nullptr; }
    // True once the program has ended while recording: nothing more can happen, and the
    // front end finishes the recording.
    bool program_ended() const { return program_ended_; }

    // Around one OnIdle call; stepped is what it returned.
    void before_idle();
    void after_idle(bool stepped);
    // After a batch of plain steps (run_idle_batch, run_idle_steps) that took steps.
    void after_batch(uint64_t steps);
    // The host's answer to read_key_state in a display frame.
    void key_state_read(const std::array<uint8_t, 256>& state);
    // The host's answers to the program.
    void local_time_answered(const LocalTime& time);
    void file_chosen(bool picked, const std::string& chosen);
    // After reset_program (F8).
    void program_reset();

    // Ends the recording: a recording-end event and the machine's final state. The
    // recorder is inactive afterwards.
    Recording finish(const state::HostClock& clock);
    // Drops the recording under way.
    void cancel();

    uint64_t steps() const { return steps_; }
    uint64_t frames() const { return frames_; }
    const std::string& program_name() const { return recording_.program_name; }

private:
    void add(Event event);

    Machine* machine_ = nullptr;
    std::string root_folder_; // ends with '/'
    Recording recording_;
    std::array<uint8_t, 256> last_keys_{};
    uint64_t steps_since_event_ = 0;
    uint64_t steps_ = 0;
    uint64_t frames_ = 0;
    bool program_ended_ = false;
    // Seen during the OnIdle call under way.
    uint32_t delay_before_ = 0;
    bool running_before_ = false;
    std::optional<Event> frame_;
};

// The files and folders below root (names relative to it, sorted), at most max_bytes of
// file contents together; nullopt with the reason in error. Links, files that are not
// regular and executable files (the host's programs, such as a portable simulator
// beside its machine files) are left out.
std::optional<std::vector<RecordedFile>> collect_files(const std::string& root, uint64_t max_bytes,
                                                       std::string& error);

} // namespace orv::replay
