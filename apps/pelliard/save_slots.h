// Where the simulator keeps a program's save states: nine slots in
// <root folder>/states/<program file name>-<program hash in 16 hex digits>/, each a
// state file slotN.state and, for the menu, the screen as it was at the save in
// slotN.png (320 x 160, as F12 saves it).
#pragma once

#include <cstdint>
#include <string>

namespace orv::frontend {

inline constexpr int SAVE_SLOTS = 9;

// The folder of one program's slots, ending with '/'. root_folder ends with '/'.
std::string states_folder(const std::string& root_folder, const std::string& program_path,
                          uint64_t program_hash);
// slotN.state and slotN.png in folder, for slot 1 to SAVE_SLOTS.
std::string slot_state_path(const std::string& folder, int slot);
std::string slot_picture_path(const std::string& folder, int slot);

} // namespace orv::frontend
