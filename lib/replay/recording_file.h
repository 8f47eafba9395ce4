// The recording file of a simulator session: what it holds, and its bytes. A recording
// is self-contained: the program file, the machine's state at the start, the files
// below the root folder at the start, the host-loop events in order, the host's answers
// to the program (local times, the file dialog) in the order they were asked for, and
// the machine's state at the end. docs/guide/recording.md describes the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vm/host.h"
#include "vm/machine.h"

namespace orv::replay {

inline constexpr uint8_t RECORDING_MAGIC[8] = {'O', 'R', 'V', 'R', 'E', 'C', '\r', '\n'};
inline constexpr uint32_t RECORDING_VERSION = 1;
inline constexpr std::size_t RECORDING_HEADER_SIZE = 24;
// The files below the root folder that a recording may carry, all together.
inline constexpr uint64_t RECORDED_FILES_MAX = 16u << 20;

// One entry below the root folder: a folder, or a file with its bytes. The name is
// relative to the root, its parts separated by '/'.
struct RecordedFile {
    std::string name;
    bool folder = false;
    std::vector<uint8_t> bytes;
};

enum class EventKind : uint8_t {
    DelayTick = 1,  // delay_count went down by one
    Frame = 2,      // present_screen, then refresh_keys with the keys below
    Reset = 3,      // the program started afresh (F8); the seed it drew
    ProgramEnd = 4, // the program ended: close_program, show_program_ended
    RecordingEnd = 5,
};

// A change of one entry of the key-state table a frame read.
struct KeyChange {
    uint8_t key = 0;
    uint8_t state = 0;
};

struct Event {
    EventKind kind = EventKind::RecordingEnd;
    uint64_t steps_before = 0;   // steps taken since the previous event
    std::vector<KeyChange> keys; // Frame: the entries that differ from the last frame's
    uint32_t screen_hash = 0;    // Frame: screen_hash() of memory after the frame
    uint32_t random_seed = 0;    // Reset: the seed the machine drew
};

enum class AnswerKind : uint8_t {
    LocalTime = 1,
    ChosenFile = 2,
};

// How the file dialog answered: cancelled, or a file inside the root folder (its name
// relative to the root) or elsewhere (an absolute host path, which a replay uses as it is).
enum class ChosenPlace : uint8_t { Cancelled = 0, BelowRoot = 1, Elsewhere = 2 };

struct Answer {
    AnswerKind kind = AnswerKind::LocalTime;
    LocalTime time;                             // LocalTime
    ChosenPlace place = ChosenPlace::Cancelled; // ChosenFile
    std::string path;                           // ChosenFile, unless cancelled
};

struct Recording {
    std::string program_name; // the program file's name, without its folder
    std::vector<uint8_t> program;
    std::vector<uint8_t> start_state; // orv::state::encode_state
    std::vector<RecordedFile> files;
    std::vector<Event> events;
    std::vector<Answer> answers;
    std::vector<uint8_t> final_state;
};

// CRC-32 (zlib's) of the 1600 bytes of screen memory.
uint32_t screen_hash(const Machine& m);

// The file's bytes.
std::vector<uint8_t> encode_recording(const Recording& recording);
// Reads a recording; nullopt, with the reason in error, when the bytes are not one
// this program reads (another file, another version, a damaged or cut-off file).
std::optional<Recording> decode_recording(std::span<const uint8_t> bytes, std::string& error);

// Writes the file atomically; "" on success, else the reason.
std::string write_recording(const std::string& path, const Recording& recording);
// Reads and decodes a file; nullopt with the reason in error.
std::optional<Recording> read_recording(const std::string& path, std::string& error);

} // namespace orv::replay
