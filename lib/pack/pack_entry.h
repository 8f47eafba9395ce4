// One entry of a pack list: a host file and the folder it gets on the device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orv::pack {

// Longest device file name, counted in GBK bytes.
inline constexpr size_t DEVICE_NAME_MAX = 14;

struct PackEntry {
    std::string host_path;     // host path as the host spells it (UTF-8 here)
    std::string device_folder; // folder on the device, UTF-8 text, without slashes by default
    std::string file_name;     // last component of host_path
    uint64_t length = 0;       // size of the host file when the entry was set, 0 if unreadable
};

// "ORVO" for a path ending in ".orv" in any letter case, "OrvoData" for any other.
std::string default_device_folder(std::string_view host_path);

// The text after the last host separator of the path.
std::string host_file_name(std::string_view host_path);

// The size of a readable regular file, 0 when it cannot be opened.
uint64_t host_file_length(const std::string& host_path);

enum class EntryProblem { none, name_too_long, name_not_gbk };

struct EntryCheck {
    PackEntry entry;
    EntryProblem problem = EntryProblem::none;
};

// Builds the entry for a host file: length, default folder and file name, and
// whether the file name can go onto the device.
EntryCheck make_entry(const std::string& host_path);

// The message the pack builder shows when an entry is refused (UTF-8).
std::string entry_problem_message(const std::string& file_name, EntryProblem problem);

// What the problem is, in English, naming the limit that was broken.
std::string entry_problem_reason(EntryProblem problem);

} // namespace orv::pack
