// The recorder: host-loop events with the steps between them, and the host's answers.
#include "lib/replay/recorder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace orv::replay {

namespace fs = std::filesystem;

namespace {

// Builds an event that carries only its kind; add() fills in steps_before, and the Frame and Reset
// fields stay at their defaults unless the caller sets them.
Event event_of(EventKind kind) {
    Event event;
    event.kind = kind;
    return event;
}

} // namespace

// Walks root depth-first and keeps folders and the contents of non-executable regular files. The
// running total of sizes is checked before each file is read, so a tree over max_bytes stops
// without reading the rest. An iteration error stays in ec, ends the loop, and is reported after
// it.
std::optional<std::vector<RecordedFile>> collect_files(const std::string& root, uint64_t max_bytes,
                                                       std::string& error) {
    std::vector<RecordedFile> files;
    std::error_code ec;
    const fs::path base(root);
    uint64_t total = 0;
    fs::recursive_directory_iterator it(base, fs::directory_options::none, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code type_error;
        // Links are left out: the machine opens nothing through them.
        if (entry.is_symlink(type_error)) {
            if (entry.is_directory(type_error)) it.disable_recursion_pending();
            continue;
        }
        RecordedFile file;
        // generic_string uses '/' separators on every platform, as RecordedFile's names need: root
        // "/r" with entry "/r/a/b.txt" gives "a/b.txt".
        file.name = fs::relative(entry.path(), base, type_error).generic_string();
        if (entry.is_directory(type_error)) {
            file.folder = true;
        } else if (entry.is_regular_file(type_error)) {
            // Programs of the host (a portable simulator keeps its executables in its
            // root folder) are no machine files.
            const fs::perms exec =
                fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
            // The file is left out if any one of the three execute bits is set, so a file
            // executable only by others is also skipped.
            if ((entry.status(type_error).permissions() & exec) != fs::perms::none) continue;
            // The size is added before reading. With max_bytes of 16 MiB, files of 10 MiB and 7
            // MiB fail at the second file, and the message shows max_bytes >> 20, which is 16.
            total += entry.file_size(type_error);
            if (total > max_bytes) {
                error = "the files below the root folder " + root + " take more than " +
                        std::to_string(max_bytes >> 20) +
                        " MiB together, more than a recording carries";
                return std::nullopt;
            }
            std::ifstream in(entry.path(), std::ios::binary);
            file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // A file that fails to open sets failbit without eofbit, so it is reported here.
            // Reaching the end of the file is not an error.
            if (!in.good() && !in.eof()) {
                error = "cannot read " + entry.path().string();
                return std::nullopt;
            }
        } else {
            continue; // a pipe, a socket, a device
        }
        files.push_back(std::move(file));
    }
    if (ec) {
        error = "cannot read the root folder " + root + ": " + ec.message();
        return std::nullopt;
    }
    // Sorting by name makes the list independent of the order the platform lists directories in.
    // Because a prefix sorts first ("a" < "a-b" < "a/b"), each folder comes before the entries
    // inside it.
    std::sort(files.begin(), files.end(),
              [](const RecordedFile& a, const RecordedFile& b) { return a.name < b.name; });
    return files;
}

std::string Recorder::begin(Machine& m, const std::string& program_path,
                            const std::string& root_folder, const state::HostClock& clock) {
    // Any recording under way is dropped before the checks, so a begin that fails also leaves the
    // recorder inactive.
    cancel();
    if (!m.program_loaded || !m.running) return "no program runs";
    if (m.paused) return "the program is stopped at a debugger break";
    std::string error;
    std::optional<std::vector<RecordedFile>> files =
        collect_files(root_folder, RECORDED_FILES_MAX, error);
    if (!files) return error;

    recording_.program_name = fs::path(program_path).filename().string();
    // Only the first image_length bytes of the image are kept as the program.
    recording_.program.assign(m.image.begin(), m.image.begin() + m.image_length);
    recording_.start_state = state::encode_state(m, clock);
    recording_.files = std::move(*files);
    root_folder_ = root_folder;
    // The trailing '/' makes file_chosen's prefix test match whole folder names only: root "/r/"
    // does not match "/rx/f". An empty root becomes "/".
    if (root_folder_.empty() || root_folder_.back() != '/') root_folder_ += '/';
    // Frames keep only the entries that differ from this table, so the first frame's changes are
    // relative to the keys held when recording began.
    last_keys_ = m.host_key_state;
    machine_ = &m;
    return "";
}

void Recorder::cancel() {
    machine_ = nullptr;
    recording_ = Recording{};
    steps_since_event_ = steps_ = frames_ = 0;
    program_ended_ = false;
    frame_.reset();
}

void Recorder::add(Event event) {
    // Each event takes the steps counted since the previous event, and the count starts again from
    // zero.
    event.steps_before = steps_since_event_;
    steps_since_event_ = 0;
    recording_.events.push_back(std::move(event));
}

void Recorder::before_idle() {
    if (!machine_) return;
    // Taken before OnIdle, so that after_idle can tell a delay tick from a step and see whether
    // the program ended during the call.
    delay_before_ = machine_->delay_count;
    running_before_ = machine_->running;
    frame_.reset();
}

void Recorder::after_idle(bool stepped) {
    if (!machine_ || program_ended_) return;
    // A step and a delay tick exclude each other. A DelayTick is added only when no step was
    // taken, the program was running and delay_count fell by exactly one, as from 5 to 4. A fall
    // from 5 to 0, or a count already at 0, adds none.
    if (stepped) {
        ++steps_since_event_;
        ++steps_;
    } else if (running_before_ && delay_before_ != 0 &&
               machine_->delay_count == delay_before_ - 1) {
        add(event_of(EventKind::DelayTick));
    }
    // A frame caught by key_state_read during this OnIdle is added after the step is counted, so
    // its steps_before includes that step.
    if (frame_) {
        add(std::move(*frame_));
        frame_.reset();
        ++frames_;
    }
    // ProgramEnd follows the frame. program_ended_ then turns every later notification into a
    // no-op.
    if (running_before_ && !machine_->running) {
        add(event_of(EventKind::ProgramEnd));
        program_ended_ = true;
    }
}

void Recorder::after_batch(uint64_t steps) {
    if (!machine_ || program_ended_ || steps == 0) return;
    // The batch's steps are carried into the next event's steps_before. The batch itself adds no
    // event.
    steps_since_event_ += steps;
    steps_ += steps;
    // A batch that took steps ran with the program running: now it may have ended.
    if (!machine_->running) {
        add(event_of(EventKind::ProgramEnd));
        program_ended_ = true;
    }
}

void Recorder::key_state_read(const std::array<uint8_t, 256>& state) {
    if (!machine_ || program_ended_) return;
    // Only changed entries are listed: key 65 going from 0 to 128 gives the single change {65,
    // 128}.
    Event frame = event_of(EventKind::Frame);
    for (unsigned key = 0; key < state.size(); ++key)
        if (state[key] != last_keys_[key])
            frame.keys.push_back({static_cast<uint8_t>(key), state[key]});
    last_keys_ = state;
    // The hash is of the screen at the moment the key table is read. The frame waits in frame_
    // until after_idle adds it, and before_idle drops any frame that was never added.
    frame.screen_hash = screen_hash(*machine_);
    frame_ = std::move(frame);
}

void Recorder::local_time_answered(const LocalTime& time) {
    if (!machine_ || program_ended_) return;
    Answer answer;
    answer.kind = AnswerKind::LocalTime;
    answer.time = time;
    recording_.answers.push_back(answer);
}

void Recorder::file_chosen(bool picked, const std::string& chosen) {
    if (!machine_ || program_ended_) return;
    Answer answer;
    answer.kind = AnswerKind::ChosenFile;
    if (picked) {
        // A path is BelowRoot only if it starts with the whole root, '/' included; "/r/d/f" with
        // root "/r/" is stored as "d/f", and any other path is kept whole.
        const bool below_root = chosen.compare(0, root_folder_.size(), root_folder_) == 0;
        answer.place = below_root ? ChosenPlace::BelowRoot : ChosenPlace::Elsewhere;
        answer.path = below_root ? chosen.substr(root_folder_.size()) : chosen;
    }
    recording_.answers.push_back(std::move(answer));
}

void Recorder::program_reset() {
    if (!machine_ || program_ended_) return;
    Event reset = event_of(EventKind::Reset);
    // Read after the reset, so this is the seed the restarted program drew.
    reset.random_seed = machine_->clock.random_seed;
    add(std::move(reset));
}

Recording Recorder::finish(const state::HostClock& clock) {
    Recording done;
    if (!machine_) return done;
    // RecordingEnd takes the steps since the last event, so they come before the final state is
    // compared.
    add(event_of(EventKind::RecordingEnd));
    recording_.final_state = state::encode_state(*machine_, clock);
    // The recording is moved out before cancel(), which would otherwise clear it.
    done = std::move(recording_);
    cancel();
    return done;
}

} // namespace orv::replay
