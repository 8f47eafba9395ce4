// The project file (.tvl): two text lines per entry, host path then device folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orv::pack {

struct ProjectLine {
    std::string host_path;
    std::string device_folder; // may be empty: the entry keeps its default folder
};

// Reads the line pairs up to the first empty host-path line (the end of the
// file counts as one). Accepts CR LF and LF line ends. A relative host path
// means the project file's folder, so it comes back with that folder in front
// of it; absolute paths (which the pack builder writes) stay as they are.
// Nothing when the file cannot be opened.
std::optional<std::vector<ProjectLine>> read_project_file(const std::string& path);

// Writes the line pairs with CR LF line ends, replacing the file only once all
// of it is written. Returns an empty text on success, else the error (UTF-8).
std::string write_project_file(const std::string& path, const std::vector<ProjectLine>& lines);

} // namespace orv::pack
