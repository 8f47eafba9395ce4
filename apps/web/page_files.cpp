// Packs in and out of the page's root folder.
#include "apps/web/page_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "lib/pack/device_path.h"
#include "lib/pack/pack_extract.h"
#include "lib/pack/pack_reader.h"
#include "lib/pack/pack_writer.h"
#include "lib/util/gbk.h"

namespace orv::web {

namespace fs = std::filesystem;

// Works in two passes, so that an unsafe entry stops the install before any file is touched: the
// first pass turns every entry's device path into a target below root_folder, and the second
// copies each entry's bytes from the pack to its target.
InstallResult install_pack(const std::string& pack_path, const std::string& root_folder,
                           bool keep_existing) {
    InstallResult result;
    const pack::PackIndex index = pack::read_pack_index(pack_path);
    // An unreadable or incomplete pack returns its problem with written and kept both 0.
    if (!index.readable || !index.complete) {
        result.error = index.problem;
        return result;
    }
    // targets[i] belongs to index.entries[i]; the write loop relies on that shared index.
    std::vector<fs::path> targets;
    for (const pack::PackIndexEntry& entry : index.entries) {
        const pack::SafePath safe = pack::safe_device_path(entry.device_path);
        if (!safe.problem.empty()) {
            result.error = safe.problem;
            return result;
        }
        fs::path target = root_folder;
        for (const std::string& component : safe.components) target /= component;
        targets.push_back(std::move(target));
    }
    std::ifstream pack(pack_path, std::ios::binary);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        std::error_code error;
        // symlink_status looks at a link itself, so a link already at the target counts as
        // existing even when it points nowhere.
        if (keep_existing && fs::exists(fs::symlink_status(targets[i], error))) {
            ++result.kept;
            continue;
        }
        // A failure here is not checked on its own; it shows up as the output file failing to open
        // below.
        fs::create_directories(targets[i].parent_path(), error);
        // Sized to the entry's length; an entry of length 0 writes an empty file.
        std::string data(index.entries[i].length, '\0');
        pack.seekg(static_cast<std::streamoff>(index.entries[i].data_offset));
        std::ofstream out(targets[i], std::ios::binary);
        // One check covers a short read, an output that did not open, and a failed write or flush;
        // files written before the failure stay, and written counts only those.
        if (!pack.read(data.data(), static_cast<std::streamsize>(data.size())) || !out ||
            !out.write(data.data(), static_cast<std::streamsize>(data.size())) || !out.flush()) {
            result.error = "cannot write " + targets[i].string();
            return result;
        }
        ++result.written;
    }
    return result;
}

RootPackResult write_root_pack(const std::string& root_folder, const std::string& target) {
    RootPackResult result;
    // Paths below the root, as the text after it.
    std::string root = fs::path(root_folder).generic_string();
    // With a trailing slash the prefix test below matches whole folder names: for root "/r",
    // "/r/a/b.txt" becomes "a/b.txt".
    if (root.empty() || root.back() != '/') root += '/';
    std::vector<std::string> relative;
    std::error_code error;
    // An error ends the walk quietly, without setting result.error; the files found so far are
    // still packed.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code kind_error;
        const std::string path = it->path().generic_string();
        if (it->is_regular_file(kind_error) && path.compare(0, root.size(), root) == 0)
            relative.push_back(path.substr(root.size()));
    }
    std::sort(relative.begin(), relative.end());
    std::vector<pack::PackItem> items;
    for (const std::string& path : relative) {
        const std::optional<std::string> gbk = util::utf8_to_gbk(path);
        // left_out keeps the sorted order of relative.
        if (!gbk || gbk->size() > pack::PACK_PATH_FIELD) {
            result.left_out.push_back(path);
            continue;
        }
        // Each item pairs the file's path on disk with its GBK device path.
        items.push_back({root + path, *gbk});
    }
    const pack::PackResult written = pack::write_pack(target, items);
    if (!written.ok) {
        result.error = written.failed_file + ": " + written.reason_english;
        return result;
    }
    result.packed = items.size();
    return result;
}

} // namespace orv::web
