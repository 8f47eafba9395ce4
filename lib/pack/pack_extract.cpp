// Extraction of a pack into a folder, confined to that folder.
//
// Every directory is entered with openat(O_NOFOLLOW), so a symbolic link already
// inside the target folder cannot lead a write elsewhere. Data go to temporary
// files first; they are renamed into place only when all entries are written.
#include "lib/pack/pack_extract.h"

#include "lib/pack/pack_reader.h"
#include "lib/util/atomic_file.h"
#include "lib/util/gbk.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::pack {

SafePath safe_device_path(const std::string& device_path) {
    SafePath result;
    const std::optional<std::string> text = util::gbk_to_utf8(device_path);
    if (!text) {
        result.problem = "the device path is not GBK text";
        return result;
    }
    // In UTF-8 no byte of a multi-byte character is ASCII, so every "\" left
    // is a separator.
    std::vector<std::string> parts(1);
    for (const char c : *text) {
        if (c == '/' || c == '\\') {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    if (parts.size() > 1 && parts.front().empty()) parts.erase(parts.begin());
    if (parts.back().empty()) {
        result.problem = "the device path names no file";
        return result;
    }
    for (const std::string& part : parts) {
        if (part.empty()) {
            result.problem = "the device path has an empty component";
            return result;
        }
        if (part == "..") {
            result.problem = "the device path climbs out of its folder with \"..\"";
            return result;
        }
        if (part == ".") {
            result.problem = "the device path has a \".\" component";
            return result;
        }
    }
    result.components = std::move(parts);
    return result;
}

namespace {

constexpr size_t PIECE_SIZE = 64 * 1024;

std::string join(const std::vector<std::string>& components, size_t count) {
    std::string path;
    for (size_t i = 0; i < count; ++i) path += (i ? "/" : "") + components[i];
    return path;
}

class Extractor {
public:
    Extractor(int pack_fd, int root_fd, bool overwrite)
        : pack_fd_(pack_fd), root_fd_(root_fd), overwrite_(overwrite) {}

    // Writes one entry's data into a temporary file in its folder.
    bool stage(const std::vector<std::string>& path, const PackIndexEntry& entry) {
        const std::vector<std::string> folders(path.begin(), path.end() - 1);
        const int dir = open_folder(folders, true);
        if (dir < 0) return fail(join(path, path.size()));
        std::random_device random;
        std::string temporary;
        int out = -1;
        for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
            temporary = "." + path.back() + "." + suffix + ".tmp";
            out = openat(dir, temporary.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (out < 0 && errno != EEXIST) break;
        }
        if (out < 0) {
            close(dir);
            return fail(join(path, path.size()));
        }
        staged_.push_back({folders, temporary, path.back()});
        const bool copied = copy(entry, out);
        const bool closed = close(out) == 0;
        close(dir);
        return (copied && closed) || fail(join(path, path.size()));
    }

    // Moves every staged file to its name. Without overwrite a file that has
    // appeared since the check is left alone and the extraction fails.
    bool place() {
        for (const Staged& file : staged_) {
            const int dir = open_folder(file.folders, false);
            if (dir < 0) return fail(join(file.folders, file.folders.size()));
            struct stat info {};
            const bool existed = fstatat(dir, file.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
            const bool moved =
                overwrite_ ? renameat(dir, file.temporary.c_str(), dir, file.name.c_str()) == 0
                           : move_without_replacing(dir, file);
            const int saved = errno;
            close(dir);
            errno = saved;
            std::vector<std::string> path = file.folders;
            path.push_back(file.name);
            if (!moved) {
                lost_race_ = !overwrite_ && saved == EEXIST;
                return fail(join(path, path.size()));
            }
            if (!existed) placed_.push_back(join(path, path.size()));
        }
        staged_.clear();
        return true;
    }

    // Removes the temporary files, the new files and the new folders.
    void roll_back() {
        for (const Staged& file : staged_) {
            const int dir = open_folder(file.folders, false);
            if (dir < 0) continue;
            unlinkat(dir, file.temporary.c_str(), 0);
            close(dir);
        }
        for (const std::string& path : placed_) unlinkat(root_fd_, path.c_str(), 0);
        for (auto it = made_folders_.rbegin(); it != made_folders_.rend(); ++it) {
            unlinkat(root_fd_, it->c_str(), AT_REMOVEDIR);
        }
    }

    const std::string& error() const { return error_; }
    // The failure was a file that appeared between the check and its placing.
    bool lost_race() const { return lost_race_; }

    // Whether the file of a path exists already; a folder on the way that is
    // missing means it does not.
    bool exists(const std::vector<std::string>& path) {
        const std::vector<std::string> folders(path.begin(), path.end() - 1);
        const int dir = open_folder(folders, false);
        if (dir < 0) return false;
        struct stat info {};
        const bool found = fstatat(dir, path.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        close(dir);
        return found;
    }

private:
    struct Staged {
        std::vector<std::string> folders;
        std::string temporary;
        std::string name;
    };

    bool fail(const std::string& what) {
        if (error_.empty()) error_ = what + ": " + util::error_text(errno);
        return false;
    }

    // renameat2 refuses to replace; a file system without it still makes a hard
    // link, which fails on an existing name too.
    static bool move_without_replacing(int dir, const Staged& file) {
        if (renameat2(dir, file.temporary.c_str(), dir, file.name.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS) return false;
        if (linkat(dir, file.temporary.c_str(), dir, file.name.c_str(), 0) != 0) return false;
        unlinkat(dir, file.temporary.c_str(), 0);
        return true;
    }

    // Opens a folder below the root without following links, making missing folders.
    int open_folder(const std::vector<std::string>& folders, bool create) {
        int fd = dup(root_fd_);
        for (size_t i = 0; i < folders.size() && fd >= 0; ++i) {
            if (create && mkdirat(fd, folders[i].c_str(), 0777) == 0) {
                made_folders_.push_back(join(folders, i + 1));
            }
            const int next =
                openat(fd, folders[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int saved = errno;
            close(fd);
            errno = saved;
            fd = next;
        }
        return fd;
    }

    bool copy(const PackIndexEntry& entry, int out) {
        std::vector<char> piece(PIECE_SIZE);
        uint64_t offset = entry.data_offset;
        uint64_t left = entry.length;
        while (left > 0) {
            const ssize_t got = pread(pack_fd_, piece.data(), std::min<uint64_t>(left, PIECE_SIZE),
                                      static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got == 0) errno = EIO; // the pack file shrank while it was read
            if (got <= 0) return false;
            for (ssize_t done = 0; done < got;) {
                const ssize_t written =
                    write(out, piece.data() + done, static_cast<size_t>(got - done));
                if (written < 0 && errno == EINTR) continue;
                if (written < 0) return false;
                done += written;
            }
            offset += static_cast<uint64_t>(got);
            left -= static_cast<uint64_t>(got);
        }
        return true;
    }

    int pack_fd_;
    int root_fd_;
    bool overwrite_;
    bool lost_race_ = false;
    std::vector<Staged> staged_;
    std::vector<std::string> placed_;
    std::vector<std::string> made_folders_;
    std::string error_;
};

// Refuses a pack in which two entries land on one file, or one entry needs a
// folder where another puts a file: extracting it would lose data.
std::string check_entry_paths(const std::vector<std::vector<std::string>>& paths) {
    std::map<std::vector<std::string>, size_t> files;
    for (size_t i = 0; i < paths.size(); ++i) {
        const auto [it, inserted] = files.emplace(paths[i], i);
        if (!inserted) {
            return "entries " + std::to_string(it->second + 1) + " and " + std::to_string(i + 1) +
                   " have the same device path " + join(paths[i], paths[i].size());
        }
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        for (size_t count = 1; count < paths[i].size(); ++count) {
            const std::vector<std::string> folder(paths[i].begin(), paths[i].begin() + count);
            if (const auto it = files.find(folder); it != files.end()) {
                return "entry " + std::to_string(i + 1) + " needs the folder " +
                       join(folder, count) + ", but entry " + std::to_string(it->second + 1) +
                       " is a file of that name";
            }
        }
    }
    return {};
}

} // namespace

ExtractResult extract_pack(const std::string& pack_path, const std::string& folder,
                           bool overwrite) {
    ExtractResult result;
    const PackIndex index = read_pack_index(pack_path);
    if (!index.readable || !index.complete) {
        result.error = pack_path + ": " + index.problem;
        return result;
    }

    std::vector<std::vector<std::string>> paths;
    for (size_t i = 0; i < index.entries.size(); ++i) {
        SafePath path = safe_device_path(index.entries[i].device_path);
        if (!path.problem.empty()) {
            result.error = "entry " + std::to_string(i + 1) + " refused: " + path.problem;
            return result;
        }
        paths.push_back(std::move(path.components));
    }
    result.error = check_entry_paths(paths);
    if (!result.error.empty()) return result;

    const int pack_fd = open(pack_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (pack_fd < 0) {
        result.error = pack_path + ": " + util::error_text(errno);
        return result;
    }
    const bool made_root = mkdir(folder.c_str(), 0777) == 0;
    const int root_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_fd < 0) {
        result.error = folder + ": " + util::error_text(errno);
        close(pack_fd);
        return result;
    }

    Extractor extractor(pack_fd, root_fd, overwrite);
    bool ok = true;
    if (!overwrite) {
        for (const std::vector<std::string>& path : paths) {
            if (!extractor.exists(path)) continue;
            result.error = join(path, path.size()) + " exists already";
            result.file_exists = true;
            ok = false;
            break;
        }
    }
    for (size_t i = 0; i < paths.size() && ok; ++i)
        ok = extractor.stage(paths[i], index.entries[i]);
    ok = ok && extractor.place();
    if (!ok) extractor.roll_back();
    close(root_fd);
    close(pack_fd);
    if (!ok && made_root) rmdir(folder.c_str());
    if (!ok && result.error.empty()) {
        result.error = extractor.error();
        result.file_exists = extractor.lost_race();
    }
    return result;
}

} // namespace orv::pack
