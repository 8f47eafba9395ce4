// Building and checking device paths.
#include "lib/pack/device_path.h"

#include "lib/util/gbk.h"

#include <map>

namespace orv::pack {

// Starts with one empty part: "" gives [""], "/A" gives ["", "A"] and "A/" gives ["A", ""]. A lead
// byte that has a following byte copies both as one character, so a trail byte of '\\' does not
// split. A lead byte at the very end is kept alone.
std::vector<std::string> split_device_text(std::string_view gbk) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < gbk.size(); ++i) {
        const auto byte = static_cast<unsigned char>(gbk[i]);
        if (util::is_gbk_lead_byte(byte) && i + 1 < gbk.size()) {
            parts.back().append(gbk.substr(i, 2));
            ++i;
        } else if (byte == '/' || byte == '\\') {
            parts.emplace_back();
        } else {
            parts.back().push_back(gbk[i]);
        }
    }
    return parts;
}

// For example, folder "\\ORVO\\sub" and name "a.bin" give "ORVO/sub/a.bin". An empty folder, or a
// lone separator, gives "/a.bin".
std::string build_device_path(std::string_view folder_gbk, std::string_view name_gbk) {
    std::string path(folder_gbk);
    for (size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        if (util::is_gbk_lead_byte(byte) && i + 1 < path.size()) {
            ++i; // the trail byte may look like a backslash; it belongs to the character
        } else if (byte == '\\') {
            path[i] = '/';
        }
    }
    // Only one leading slash goes. check_device_folder rejects folders that start with two
    // separators.
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(name_gbk);
    return path;
}

PathProblem check_device_folder(std::string_view folder_gbk) {
    // The root forms are accepted here because they would otherwise split into empty parts.
    if (folder_gbk.empty() || folder_gbk == "/" || folder_gbk == "\\") return PathProblem::none;
    std::vector<std::string> parts = split_device_text(folder_gbk);
    // Drops one leading and one trailing empty part, which are allowed separators. Any empty part
    // left comes from separators in a row, e.g. "A//B" gives ["A", "", "B"].
    if (parts.front().empty()) parts.erase(parts.begin());
    if (!parts.empty() && parts.back().empty()) parts.pop_back();
    for (const std::string& part : parts) {
        if (part.empty()) return PathProblem::folder_empty_component;
        if (part == "." || part == "..") return PathProblem::folder_dot_component;
    }
    // A folder of two separators leaves nothing between them.
    if (parts.empty()) return PathProblem::folder_empty_component;
    return PathProblem::none;
}

// Returns an empty text for PathProblem::none.
std::string path_problem_reason(PathProblem problem) {
    switch (problem) {
    case PathProblem::not_gbk: return "folder or name has a character without a GBK form";
    case PathProblem::too_long:
        return "device path longer than " + std::to_string(PACK_PATH_FIELD) + " GBK bytes";
    case PathProblem::folder_empty_component:
        return "folder has an empty component (two separators in a row)";
    case PathProblem::folder_dot_component: return "folder has a \".\" or \"..\" component";
    case PathProblem::name_has_separator:
        return "file name has a \"\\\", the device's folder separator";
    case PathProblem::none: break;
    }
    return {};
}

// Stops at the first failing row. paths holds the rows before it, plus the failing row's own path
// when the problem is too_long, since that path is pushed before its length is checked. Each
// message starts with the UTF-8 folder and name.
DevicePathList
build_device_paths(const std::vector<std::pair<std::string, std::string>>& folders_and_names) {
    DevicePathList list;
    // Returns a copy of list, with what was built so far and the failing row's details.
    const auto fail = [&list](size_t row, PathProblem problem, std::string message) {
        list.failed_row = row;
        list.problem = problem;
        list.message = std::move(message);
        return list;
    };
    for (size_t row = 0; row < folders_and_names.size(); ++row) {
        const auto& [folder, name] = folders_and_names[row];
        const std::optional<std::string> folder_gbk = util::utf8_to_gbk(folder);
        const std::optional<std::string> name_gbk = util::utf8_to_gbk(name);
        if (!folder_gbk || !name_gbk) {
            return fail(row, PathProblem::not_gbk,
                        folder + "/" + name + "路径含有文曲星不能使用的字符!");
        }
        if (const PathProblem problem = check_device_folder(*folder_gbk);
            problem != PathProblem::none) {
            return fail(row, problem, folder + "/" + name + "路径含有不能使用的文件夹名!");
        }
        // A name splits into more than one part when it has a '/' or '\\' outside a double-byte
        // character.
        if (split_device_text(*name_gbk).size() > 1) {
            return fail(row, PathProblem::name_has_separator,
                        folder + "/" + name + "文件名含有文曲星不能使用的字符!");
        }
        list.paths.push_back(build_device_path(*folder_gbk, *name_gbk));
        // Length is counted in GBK bytes: exactly 60 fits, 61 fails.
        if (list.paths.back().size() > PACK_PATH_FIELD) {
            return fail(row, PathProblem::too_long, folder + "路径太长!");
        }
    }
    return list;
}

// The map keeps each path's first row, because emplace never overwrites. So a path that occurs
// three or more times pairs every later row with its first one: ["a", "b", "a", "a"] gives (0, 2)
// and (0, 3). The comparison is byte for byte.
std::vector<std::pair<size_t, size_t>>
duplicate_device_paths(const std::vector<std::string>& paths) {
    std::vector<std::pair<size_t, size_t>> duplicates;
    std::map<std::string, size_t> first_row;
    for (size_t row = 0; row < paths.size(); ++row) {
        const auto [it, inserted] = first_row.emplace(paths[row], row);
        if (!inserted) duplicates.emplace_back(it->second, row);
    }
    return duplicates;
}

} // namespace orv::pack
