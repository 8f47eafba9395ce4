// Save states: everything that decides what a running program does next (machine
// memory, registers, run state, key state, debugger markers, the system library's
// state, the open files and the host's clock) in one file, so that a program can be
// written out and later loaded, in this process or another, and go on exactly as if
// it had never been interrupted. The file format is described byte by byte in
// docs/guide/save-states.md.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vm/host_loop.h"
#include "vm/machine.h"

namespace orv::state {

// The format version this build writes and the only one it reads.
inline constexpr uint32_t FORMAT_VERSION = 1;
// The first eight bytes of every state file.
inline constexpr char MAGIC[8] = {'O', 'R', 'V', 'S', 'T', 'A', 'T', 'E'};

// What the host keeps beside the machine that a state must carry: its clock.
struct HostClock {
    uint64_t counter = 0; // host counter at the save (virtual counts in the runner)
    uint32_t counts_per_second = 0;
    uint32_t since_frame = 0;      // counts since the last display frame became due
    uint32_t since_delay_tick = 0; // counts since the last delay tick / start of the delay
    uint64_t steps = 0;            // steps the host has taken since the program started
    // For a host that reports key waits (the runner's end line): the counter at the step
    // that began the key wait in progress; UINT64_MAX when there is none to report.
    uint64_t waiting_since = UINT64_MAX;
};

// The clock of a host loop's state at the host counter `counter`, after `steps`
// steps.
HostClock host_clock(const Pacing& pacing, uint64_t counter, uint64_t steps);
// Pacing for a host whose counter reads `now`: the state's counts per second, with the
// last frame and delay tick as far behind now as they were behind the saved counter.
Pacing pacing_from(const HostClock& clock, uint32_t now);
// The same for a host whose counter runs at another rate: the distances to the last
// frame and delay tick are scaled to cycles_per_second (rounded down).
Pacing pacing_from(const HostClock& clock, uint32_t now, uint32_t cycles_per_second);

// A 64-bit hash of the loaded program's image bytes and its length (FNV-1a's step on
// little-endian 64-bit words in four lanes, folded with FNV-1a; the guide gives it
// exactly): identifies the program a state belongs to.
uint64_t program_hash(const Machine& m);

// The state of m and the host's clock as the bytes of a state file.
std::vector<uint8_t> encode_state(const Machine& m, const HostClock& clock);

// Checks everything before touching m: magic, format version, length, checksum,
// section sizes, and that the state belongs to the program loaded in m. On a refusal
// returns false with the reason in `error` ("not a state file", "a state of another
// program", "a state of format version N; this build reads version 1", "the state
// file is damaged (checksum)", "the state file is truncated", ...) and m unchanged.
// On success m is as it was at the save: the files the state had open are reopened
// below m's current root folder (the machine's own open files are closed first), the
// pre-decoded code is forgotten, `clock` is filled, and `notes` lists what could not
// be restored (a file that no longer exists: its handle stays closed).
bool decode_state(std::span<const uint8_t> bytes, Machine& m, HostClock& clock, std::string& error,
                  std::vector<std::string>& notes);

// encode_state written to path atomically (lib/util/atomic_file.h). On a failure
// returns false with "PATH: REASON" in error.
bool save_state_file(const std::string& path, const Machine& m, const HostClock& clock,
                     std::string& error);
// The whole file at path read and decoded. On a failure returns false with "PATH: "
// and the reason in error (decode_state's message, or why the file cannot be read);
// each note is appended as "PATH: NOTE".
bool load_state_file(const std::string& path, Machine& m, HostClock& clock, std::string& error,
                     std::vector<std::string>& notes);

} // namespace orv::state
