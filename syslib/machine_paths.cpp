// Resolving machine names to host paths below the root folder.
#include "syslib/machine_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#if defined(__linux__) && defined(SYS_openat2) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define ORV_HAVE_OPENAT2 1
#endif

#include "lib/util/gbk.h"
#include "vm/file_state.h"
#include "vm/machine.h"

namespace orv {

namespace {

// Splits a machine name at "\" (after "/" was folded into it). A GBK character is two
// bytes and its second byte may be 0x5C, which is then no separator.
std::vector<std::string> split_machine_name(std::string_view name) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '\\') {
            parts.emplace_back();
        } else if (util::is_gbk_lead_byte(c) && i + 1 < name.size()) {
            parts.back() += name.substr(i, 2);
            ++i;
        } else {
            parts.back() += static_cast<char>(c);
        }
    }
    return parts;
}

// Components of an absolute host path, empty ones dropped.
void append_host_components(std::string_view path, std::vector<std::string>& out) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) out.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
}

// Applies one component: "" and "." stay, ".." climbs (never above "/").
void apply_component(std::vector<std::string>& stack, const std::string& part) {
    if (part.empty() || part == ".") return;
    if (part == "..") {
        if (!stack.empty()) stack.pop_back();
        return;
    }
    stack.push_back(part);
}

std::string join_components(const std::vector<std::string>& stack) {
    std::string path;
    for (const std::string& part : stack) path += "/" + part;
    return path.empty() ? "/" : path;
}

bool is_valid_folder(std::string_view folder) {
    return !folder.empty() && folder.front() == '/' && folder.back() == '/';
}

// A descriptor that closes itself, keeping errno as it was.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(-1); }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd) {
        if (fd_ >= 0) {
            const int saved = errno;
            close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }

private:
    int fd_;
};

int fail_with(int error) {
    errno = error;
    return -1;
}

// The components of a relative path; false when one is empty, "." or "..": those
// are resolved as text before a path gets here, and a ".." left for the kernel would
// climb out of a folder a link had led into.
bool split_relative_path(std::string_view path, std::vector<std::string>& parts) {
    if (path.empty()) return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        parts.emplace_back(part);
        if (end == path.size()) return true;
        start = end + 1;
    }
}

#ifdef ORV_HAVE_OPENAT2
// The kernel resolves the whole path below folder_fd and refuses any symbolic link;
// -1 with errno ENOSYS when it has no openat2.
int open_beneath_kernel(int folder_fd, const std::string& path, int flags, unsigned mode) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.mode = (flags & O_CREAT) ? mode : 0; // openat2 refuses a mode without O_CREAT
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(
        syscall(SYS_openat2, folder_fd, path.empty() ? "." : path.c_str(), &how, sizeof how));
}
#endif

// The real path of a descriptor as the kernel reports it, ending with '/'; empty
// where the kernel does not report it (no /proc).
std::string real_path_of(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::string real(4096, '\0');
    const ssize_t size = readlink(link, real.data(), real.size());
    if (size <= 0 || static_cast<std::size_t>(size) >= real.size()) return {};
    real.resize(static_cast<std::size_t>(size));
    if (real.back() != '/') real += '/';
    return real;
}

// Whether a descriptor lies in the folder whose real path is real_folder. Without
// that path the walk's O_NOFOLLOW steps alone keep it inside.
bool really_inside(int fd, const std::string& real_folder) {
    if (real_folder.empty()) return true;
    return real_path_of(fd).compare(0, real_folder.size(), real_folder) == 0;
}

// One component at a time from folder_fd, none of them a symbolic link (O_NOFOLLOW)
// and every one but the last a folder. As no component is "..", each step goes one
// level down from a descriptor already below the folder, so the walk cannot leave
// it; the real path of each step is checked all the same.
int open_beneath_walk(int folder_fd, const std::string& real_folder,
                      const std::vector<std::string>& parts, int flags, unsigned mode) {
    if (parts.empty()) return openat(folder_fd, ".", flags, mode);
    Descriptor current(-1);
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const int at = current.get() >= 0 ? current.get() : folder_fd;
        const int next =
            openat(at, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return -1;
        current.reset(next);
        struct stat info {};
        if (fstat(next, &info) != 0) return -1;
        if (!S_ISDIR(info.st_mode)) return fail_with(ENOTDIR);
        if (!really_inside(next, real_folder)) return fail_with(EXDEV);
    }
    const int at = current.get() >= 0 ? current.get() : folder_fd;
    Descriptor opened(openat(at, parts.back().c_str(), flags, mode));
    if (opened.get() < 0) return -1;
    if (!really_inside(opened.get(), real_folder)) return fail_with(EXDEV);
    return opened.release();
}

} // namespace

int open_beneath(const std::string& folder, std::string_view relative_path, int flags,
                 unsigned mode, BeneathResolver resolver) {
    std::vector<std::string> parts;
    if (!split_relative_path(relative_path, parts)) return fail_with(EINVAL);
    // The folder itself is trusted as the host program set it, links and all.
    const Descriptor folder_fd(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder_fd.get() < 0) return -1;
    flags |= O_CLOEXEC | O_NOFOLLOW;

    Descriptor opened(-1);
#ifdef ORV_HAVE_OPENAT2
    if (resolver == BeneathResolver::Kernel) {
        opened.reset(open_beneath_kernel(folder_fd.get(), std::string(relative_path), flags, mode));
        if (opened.get() < 0 && errno != ENOSYS) return -1;
    }
#else
    (void)resolver;
#endif
    if (opened.get() < 0) {
        opened.reset(
            open_beneath_walk(folder_fd.get(), real_path_of(folder_fd.get()), parts, flags, mode));
        if (opened.get() < 0) return -1;
    }
    // O_PATH with O_NOFOLLOW opens a link itself rather than failing; refuse it too.
    struct stat info {};
    if (fstat(opened.get(), &info) != 0) return -1;
    if (S_ISLNK(info.st_mode)) return fail_with(ELOOP);
    return opened.release();
}

int open_machine_path(const FileState& files, const std::string& host_path, int flags,
                      unsigned mode) {
    const std::string& root = files.root_folder;
    if (!is_valid_folder(root)) return fail_with(EACCES);
    // The root itself comes without its final '/' when named as a file.
    std::string_view relative;
    if (host_path.size() + 1 == root.size() && root.compare(0, host_path.size(), host_path) == 0) {
        relative = {};
    } else if (host_path.compare(0, root.size(), root) == 0) {
        relative = std::string_view(host_path).substr(root.size());
    } else {
        return fail_with(EACCES);
    }
    if (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
    return open_beneath(root, relative, flags, mode);
}

std::optional<std::string> read_machine_string(const Machine& m, uint16_t address,
                                               std::size_t max_length) {
    std::string text;
    for (std::size_t i = 0; i <= max_length; ++i) {
        const uint8_t c = read8(m, static_cast<uint16_t>(address + i));
        if (c == 0) return text;
        text += static_cast<char>(c);
    }
    return std::nullopt;
}

bool is_plain_relative_path(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..") return false;
        if (end == path.size()) return true;
        start = end + 1;
    }
}

std::optional<std::string> ResolveMachinePath(const FileState& files, std::string_view name,
                                              PathKind kind) {
    const std::string& root = files.root_folder;
    // Without a proper root nothing is confined, so nothing is opened at all.
    if (!is_valid_folder(root) || !is_valid_folder(files.current_folder)) return std::nullopt;
    if (files.current_folder.compare(0, root.size(), root) != 0) return std::nullopt;
    if (name.size() > MACHINE_NAME_MAX) return std::nullopt;

    std::string folded(name);
    for (char& c : folded)
        if (c == '/') c = '\\';
    const bool absolute = !folded.empty() && folded.front() == '\\';
    std::vector<std::string> parts = split_machine_name(absolute ? folded.substr(1) : folded);
    if (kind == PathKind::File && parts.back().empty() && !folded.empty()) return std::nullopt;

    const std::string& base = absolute ? root : files.current_folder;
    std::string joined = base;
    std::vector<std::string> stack;
    append_host_components(base, stack);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::optional<std::string> part = gbk_to_utf8(parts[i]);
        if (!part || part->find('\0') != std::string::npos || part->find('/') != std::string::npos)
            return std::nullopt;
        joined += (i ? "/" : "") + *part;
        apply_component(stack, *part);
    }
    if (joined.size() + 1 > HOST_PATH_MAX) return std::nullopt;

    std::string normalised = join_components(stack);
    if (kind == PathKind::Folder && normalised.back() != '/') normalised += '/';
    if (normalised.size() + 1 > NORMALISED_PATH_MAX) return std::nullopt;
    // Inside the root: the root itself (as a folder) or anything below it.
    const std::string as_folder = normalised.back() == '/' ? normalised : normalised + '/';
    if (as_folder.compare(0, root.size(), root) != 0) return std::nullopt;
    return normalised;
}

std::string last_path_component(std::string_view host_path) {
    if (host_path.empty() || host_path.front() != '/') return {};
    std::vector<std::string> parts;
    std::vector<std::string> stack;
    append_host_components(host_path, parts);
    for (const std::string& part : parts) apply_component(stack, part);
    return stack.empty() ? std::string() : stack.back();
}

} // namespace orv
