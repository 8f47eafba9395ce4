// Building and checking device paths.
#include "packer/core/device_path.h"

#include "packer/core/gbk.h"

namespace orv::pack {

std::string build_device_path(std::string_view folder_gbk, std::string_view name_gbk) {
    std::string path(folder_gbk);
    for (size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        // A lead byte in the last position has no trail to skip, so it stays as it is.
        if (is_gbk_lead_byte(byte) && i + 1 < path.size()) {
            ++i; // the trail byte may look like a backslash; it belongs to the character
        } else if (byte == '\\') {
            path[i] = '/';
        }
    }
    // Only one leading slash goes, and an empty folder yields "/NAME". For example, "\games" and
    // name "x" give "games/x".
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(name_gbk);
    return path;
}

DevicePathList
build_device_paths(const std::vector<std::pair<std::string, std::string>>& folders_and_names) {
    DevicePathList list;
    for (size_t row = 0; row < folders_and_names.size(); ++row) {
        const auto& [folder, name] = folders_and_names[row];
        const std::optional<std::string> folder_gbk = utf8_to_gbk(folder);
        const std::optional<std::string> name_gbk = utf8_to_gbk(name);
        if (!folder_gbk || !name_gbk) {
            list.failed_row = row;
            // The message is built from the UTF-8 inputs, so it reads correctly on the host.
            list.message = folder + "/" + name + "路径含有文曲星不能使用的字符!";
            return list;
        }
        list.paths.push_back(build_device_path(*folder_gbk, *name_gbk));
        // The length is measured in GBK bytes after joining, so a path of exactly 60 bytes passes.
        if (list.paths.back().size() > PACK_PATH_FIELD) {
            list.failed_row = row;
            list.message = folder + "路径太长!";
            return list;
        }
    }
    return list;
}

} // namespace orv::pack
