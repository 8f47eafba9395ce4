// The player: the recorded events run again on a machine, with every screen and the
// final machine checked against the recording.
#include "lib/replay/player.h"

#include <filesystem>
#include <memory>

#include "lib/state/state.h"
#include "lib/util/atomic_file.h"
#include "syslib/machine_paths.h"
#include "vm/host_loop.h"
#include "vm/loader.h"
#include "vm/step.h"

namespace orv::replay {

namespace fs = std::filesystem;

namespace {

// The value is zero-padded to at least the given number of digits. For example, hex(0x1F, 4) gives
// "0x001F", and hex(300, 1) gives "0x12C".
std::string hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// The first difference between two machines that a reader can act on.
std::string first_difference(const Machine& replayed, const Machine& recorded) {
    // Memory is scanned before the registers, lowest address first, so the report names the lowest
    // differing byte.
    for (uint32_t address = 0; address < MEMORY_SIZE; ++address)
        if (replayed.memory[address] != recorded.memory[address])
            return "memory at " + hex(address, 4) + " is " + hex(replayed.memory[address], 2) +
                   " (recorded " + hex(recorded.memory[address], 2) + ")";
    // The running flag is widened to uint32_t, so it prints as 0x0 or 0x1.
    const struct {
        const char* name;
        uint32_t replayed, recorded;
    } registers[] = {
        {"pc", replayed.pc, recorded.pc},
        {"A", replayed.a, recorded.a},
        {"B", replayed.b, recorded.b},
        {"the stack index", replayed.stack_index, recorded.stack_index},
        {"the frame base", replayed.frame_base, recorded.frame_base},
        {"the random seed", replayed.clock.random_seed, recorded.clock.random_seed},
        {"the delay count", replayed.delay_count, recorded.delay_count},
        {"running", replayed.running, recorded.running},
    };
    for (const auto& r : registers)
        if (r.replayed != r.recorded)
            return std::string(r.name) + " is " + hex(r.replayed, 1) + " (recorded " +
                   hex(r.recorded, 1) + ")";
    // Reached when the encoded states differ in a part that none of the checks above covers.
    return "the machine's state differs from the recorded one";
}

} // namespace

// Every counter, the status and the answer fault are reset first, so one Player can load recording
// after recording. The order matters: recorded files are written below the root, then the program
// is loaded, then the start state is decoded over it.
bool Player::load(Machine& m, Recording recording, const std::string& root_folder,
                  std::string& error) {
    recording_ = std::move(recording);
    machine_ = &m;
    next_event_ = next_answer_ = 0;
    steps_ = frames_ = 0;
    status_ = ReplayStatus::Running;
    message_.clear();
    answer_fault_.clear();

    // The root is normalised and always ends in '/', so choose_file can append a recorded relative
    // path directly. For example, "/tmp/r" becomes "/tmp/r/".
    root_folder_ = fs::absolute(root_folder).lexically_normal().string();
    if (root_folder_.empty() || root_folder_.back() != '/') root_folder_ += '/';
    for (const RecordedFile& file : recording_.files) {
        // Each name is checked before anything is created or written for it.
        if (!is_plain_relative_path(file.name)) {
            error = "the recording names a file outside its folder: " + file.name;
            return false;
        }
        const fs::path path = fs::path(root_folder_) / file.name;
        std::error_code ec;
        // A folder entry creates the path itself, while a file entry creates only its parent.
        fs::create_directories(file.folder ? path : path.parent_path(), ec);
        if (ec) {
            error = "cannot make the folder for " + path.string() + ": " + ec.message();
            return false;
        }
        if (file.folder) continue;
        const std::string failure = util::write_file_atomically(
            path.string(),
            std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()));
        if (!failure.empty()) {
            error = "cannot write " + path.string() + ": " + failure;
            return false;
        }
    }

    m.host = this;
    m.files.root_folder = root_folder_;
    if (load_program(m, recording_.program.data(), recording_.program.size()) !=
        LoadResult::Loaded) {
        error = "the recording's program " + recording_.program_name +
                " is not a valid Morvane program";
        return false;
    }
    state::HostClock clock;
    std::vector<std::string> notes;
    // The decoded host clock and the notes are not used here; only the machine state matters.
    if (!state::decode_state(recording_.start_state, m, clock, error, notes)) {
        error = "the recording's start state: " + error;
        return false;
    }
    // keys_ starts from the decoded key state, so each Frame event needs to carry only the keys
    // that changed.
    keys_ = m.host_key_state;
    return true;
}

// next_event_ counts from 0, so adding 1 gives the event's number counted from 1.
std::string Player::where() const {
    return "at step " + std::to_string(steps_) + " (after frame " + std::to_string(frames_) +
           ", in event " + std::to_string(next_event_ + 1) + " of " +
           std::to_string(recording_.events.size()) + ")";
}

// It always returns false, so a caller can write "return diverge(...)".
bool Player::diverge(const std::string& what) {
    status_ = ReplayStatus::Diverged;
    message_ = "the replay went another way " + where() + ": " + what;
    return false;
}

// The next answer is consumed whatever its kind, which keeps the answers in step. A kind mismatch
// still returns the recorded time but records a fault. Only the first fault is kept, and
// take_steps reports it after run_steps returns.
LocalTime Player::local_time() {
    while (next_answer_ < recording_.answers.size()) {
        const Answer& answer = recording_.answers[next_answer_++];
        if (answer.kind == AnswerKind::LocalTime) return answer.time;
        if (answer_fault_.empty())
            answer_fault_ = "the program asked for the local time where the recording has a "
                            "file dialog";
        return answer.time;
    }
    if (answer_fault_.empty())
        answer_fault_ = "the program asked for the local time more often than recorded";
    return LocalTime{};
}

// Past the last answer, or on a local-time answer, the dialog counts as cancelled and a fault is
// recorded. A recorded cancel returns false with no fault.
bool Player::choose_file(const std::string& /*initial_folder*/, std::string& chosen) {
    if (next_answer_ >= recording_.answers.size()) {
        if (answer_fault_.empty())
            answer_fault_ = "the program opened the file dialog more often than recorded";
        return false;
    }
    const Answer& answer = recording_.answers[next_answer_++];
    if (answer.kind != AnswerKind::ChosenFile) {
        if (answer_fault_.empty())
            answer_fault_ = "the program opened the file dialog where the recording has a "
                            "local time";
        return false;
    }
    switch (answer.place) {
    case ChosenPlace::Cancelled: return false;
    // root_folder_ ends in '/', so the recorded relative path joins it directly.
    case ChosenPlace::BelowRoot: chosen = root_folder_ + answer.path; return true;
    case ChosenPlace::Elsewhere: chosen = answer.path; return true;
    }
    // Reached only for a place value outside the three cases.
    return false;
}

// run_steps may stop before count steps, so the loop repeats. Each pass first refuses an ended,
// paused or delaying machine, then checks for an answer fault from the batch. A batch of zero
// steps diverges, because the loop would otherwise never end.
bool Player::take_steps(uint64_t count) {
    Machine& m = *machine_;
    while (count > 0) {
        if (!m.running)
            return diverge("the program has ended; the recording takes " + std::to_string(count) +
                           " more steps");
        if (m.paused) return diverge("the program stopped at a debugger break");
        if (m.delay_count != 0)
            return diverge("the program waits in a delay; the recording takes " +
                           std::to_string(count) + " more steps first");
        const uint64_t done = run_steps(m, count);
        steps_ += done;
        count -= done;
        if (!answer_fault_.empty()) return diverge(answer_fault_);
        if (done == 0) return diverge("the machine takes no step");
    }
    return true;
}

bool Player::run_event(const Event& event) {
    Machine& m = *machine_;
    if (!take_steps(event.steps_before)) return false;
    switch (event.kind) {
    case EventKind::DelayTick:
        if (m.delay_count == 0)
            return diverge("the recording takes a delay tick, but no delay runs");
        --m.delay_count;
        return true;
    case EventKind::Frame:
        // The key changes go in before the screen is presented and keys are refreshed, so this
        // frame sees them. frames_ rises before the hash check, so messages number frames from 1.
        for (const KeyChange& change : event.keys) keys_[change.key] = change.state;
        present_screen(m);
        refresh_keys(m);
        ++frames_;
        if (screen_hash(m) != event.screen_hash)
            return diverge("the screen of frame " + std::to_string(frames_) +
                           " differs from the recorded one");
        return true;
    case EventKind::Reset:
        reset_program(m);
        // The recorded seed replaces whatever reset_program left, since later random values must
        // match the recording.
        m.clock.random_seed = event.random_seed;
        return true;
    case EventKind::ProgramEnd:
        if (m.running) return diverge("the recorded program ended here, but it still runs");
        close_program(m);
        show_program_ended();
        return true;
    // Every recorded answer must have been used. Success also returns false, so run_to_next_frame
    // stops without advancing, and the status reads Finished rather than Diverged.
    case EventKind::RecordingEnd:
        if (next_answer_ != recording_.answers.size())
            return diverge("the program asked the host " +
                           std::to_string(recording_.answers.size() - next_answer_) +
                           " fewer times for the time or a file than recorded");
        if (!check_final_state()) return false;
        status_ = ReplayStatus::Finished;
        return false;
    }
    return diverge("an unknown event");
}

bool Player::check_final_state() {
    Machine& m = *machine_;
    // The recorded final state goes into a machine of its own with the same program; both
    // are then encoded with the recorded clock, so only the machines are compared.
    auto recorded = std::make_unique<Machine>();
    // The second machine gets the same fonts, root and program as the replayed one. Encoding both
    // with the one clock read from the recorded state keeps clock values out of the comparison.
    recorded->fonts = m.fonts;
    recorded->files.root_folder = root_folder_;
    load_program(*recorded, recording_.program.data(), recording_.program.size());
    state::HostClock clock;
    std::string error;
    std::vector<std::string> notes;
    if (!state::decode_state(recording_.final_state, *recorded, clock, error, notes))
        return diverge("the recorded final state cannot be read: " + error);
    if (state::encode_state(m, clock) == state::encode_state(*recorded, clock)) return true;
    return diverge("the final machine differs from the recorded one: " +
                   first_difference(m, *recorded));
}

// Events run until a Frame event succeeds. next_event_ has then already moved past it, and the
// status is still Running. A false from run_event has always set Diverged or Finished. Running out
// of events while still Running counts as a divergence.
ReplayStatus Player::run_to_next_frame() {
    while (status_ == ReplayStatus::Running && next_event_ < recording_.events.size()) {
        const Event& event = recording_.events[next_event_];
        const bool frame = event.kind == EventKind::Frame;
        if (!run_event(event)) break;
        ++next_event_;
        if (frame) return status_;
    }
    if (status_ == ReplayStatus::Running) diverge("the recording ends without its end event");
    return status_;
}

// Each pass plays one frame; the loop ends once the replay has finished or diverged.
ReplayStatus Player::run_to_end() {
    while (run_to_next_frame() == ReplayStatus::Running) {
    }
    return status_;
}

} // namespace orv::replay
