// The save slots' file names.
#include "apps/pelliard/save_slots.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

namespace orv::frontend {

std::string states_folder(const std::string& root_folder, const std::string& program_path,
                          uint64_t program_hash) {
    // 16 zero-padded lowercase hex digits and the terminating NUL: hash 0xab gives
    // "00000000000000ab".
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, program_hash);
    std::string folder = root_folder;
    // An empty root gives a relative "states/..." folder.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // Only the file name of program_path is used: root "/r" and "/games/x.bin" give
    // "/r/states/x.bin-<hash>/".
    return folder + "states/" + std::filesystem::path(program_path).filename().string() + "-" +
           hash + "/";
}

// slot is not checked; slot 3 gives folder + "slot3.state".
std::string slot_state_path(const std::string& folder, int slot) {
    return folder + "slot" + std::to_string(slot) + ".state";
}

std::string slot_picture_path(const std::string& folder, int slot) {
    return folder + "slot" + std::to_string(slot) + ".png";
}

} // namespace orv::frontend
