// Writing a pack file from host files and their device paths.
#pragma once

#include <string>
#include <vector>

namespace orv::pack {

struct PackItem {
    std::string host_path;   // file whose current contents are packed
    std::string device_path; // GBK bytes, at most PACK_PATH_FIELD long
};

struct PackResult {
    bool ok = true;
    std::string failed_file;    // the host file or pack file that failed
    std::string reason;         // what went wrong, as the pack builder says it (UTF-8)
    std::string reason_english; // the same in English, naming any limit that was broken
};

// Writes all items into the pack file at target. The file is written beside
// the target and moved over it only when complete; on any failure nothing is
// left behind and an existing pack file is unchanged. Host files are read in
// pieces, with their length taken when they are opened.
PackResult write_pack(const std::string& target, const std::vector<PackItem>& items);

} // namespace orv::pack
