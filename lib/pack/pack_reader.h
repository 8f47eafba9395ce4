// Reading the index of a pack file and checking that it is complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv::pack {

struct PackIndexEntry {
    std::string device_path; // GBK bytes up to the first zero byte of the field
    uint32_t length = 0;
    uint64_t data_offset = 0; // where the entry's data start in the file
};

struct PackIndex {
    bool readable = false; // false: not opened or not a pack file (see problem)
    bool complete = false; // every counted entry lies fully inside, nothing follows
    uint32_t count = 0;    // entry count from the header
    uint64_t file_size = 0;
    std::vector<PackIndexEntry> entries; // the entries that lie inside the file
    std::string problem;                 // why the file is unreadable or incomplete (UTF-8)
};

PackIndex read_pack_index(const std::string& path);

} // namespace orv::pack
