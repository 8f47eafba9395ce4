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
// means the project file's folder, so it comes back joined to that folder and
// with its "." and ".." steps worked out on the text (the inverse of what
// write_project_file does); absolute paths, which older project files hold,
// stay as they are. Nothing when the file cannot be opened.
std::optional<std::vector<ProjectLine>> read_project_file(const std::string& path);

// Writes the line pairs with CR LF line ends, replacing the file only once all
// of it is written. Host paths are written relative to the project file's
// folder, with ".." steps for files outside it, so that a project moves with
// its files; a host path that has no such form stays absolute. Returns an
// empty text on success, else the error (UTF-8).
std::string write_project_file(const std::string& path, const std::vector<ProjectLine>& lines);

} // namespace orv::pack
