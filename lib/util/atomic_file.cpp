// Writing through a temporary file beside the target, renamed over it when complete.
#include "lib/util/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace orv::util {

namespace {

// A name of an open descriptor: /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N and
// /proc/PID/fd/N, given directly or through symbolic links.
bool names_a_descriptor(std::filesystem::path path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (int hop = 0; hop < 40; ++hop) {
        path = fs::absolute(path, ec).lexically_normal();
        const std::string text = path.string();
        if (text == "/dev/stdin" || text == "/dev/stdout" || text == "/dev/stderr" ||
            text.rfind("/dev/fd/", 0) == 0)
            return true;
        if (text.rfind("/proc/", 0) == 0 && text.find("/fd/") != std::string::npos) return true;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) return false;
        const fs::path target = fs::read_symlink(path, ec);
        if (ec) return false;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return false;
}

} // namespace

std::string error_text(int error_number) { return std::strerror(error_number); }

bool is_written_in_place(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    return !S_ISREG(info.st_mode) || names_a_descriptor(path);
}

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::fail(const char* step) {
    step_ = step;
    error_ = error_text(errno);
    discard();
    return false;
}

bool AtomicFile::open() {
    namespace fs = std::filesystem;
    if (is_written_in_place(target_)) {
        in_place_ = true;
        fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0) return fail("cannot open");
        return true;
    }
    struct stat info {};
    const bool exists = ::stat(target_.c_str(), &info) == 0;
    // Through a symbolic link the file it names is replaced, not the link.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(target_, ec))) {
        const fs::path resolved = fs::weakly_canonical(target_, ec);
        if (!ec) target_ = resolved.string();
    }
    const std::size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::random_device random;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        temporary_ = folder + "." + name + "." + suffix + ".tmp";
        // O_EXCL: never take over a file or link that is there already.
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        temporary_.clear(); // not ours: nothing to remove
        return fail("cannot create a temporary file");
    }
    // A file that is replaced keeps its permissions.
    if (exists && fchmod(fd_, info.st_mode & 07777) != 0) return fail("cannot set permissions");
    return true;
}

bool AtomicFile::write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd_, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail("write failed");
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool AtomicFile::commit() {
    if (!in_place_ && fsync(fd_) != 0) return fail("write failed");
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return fail("write failed");
    if (in_place_) return true;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
        return fail("cannot rename into place");
    temporary_.clear();
    return sync_folder();
}

// The rename lasts only once the folder's entry is on the disk too. A folder that
// cannot be opened for reading, or a file system without fsync of folders, is left
// to the system.
bool AtomicFile::sync_folder() {
    const std::size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    const bool synced = fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    const int error = errno;
    close(fd);
    if (synced) return true;
    errno = error;
    return fail("cannot sync the folder");
}

void AtomicFile::discard() {
    const int saved = errno;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    errno = saved;
}

std::string write_file_atomically(const std::string& path, std::string_view data) {
    AtomicFile file(path);
    if (!file.open() || !file.write(data) || !file.commit()) return file.message();
    return {};
}

bool write_output(const char* tool, const std::string& path, std::string_view data) {
    const std::string failure = write_file_atomically(path, data);
    if (failure.empty()) return true;
    std::fprintf(stderr, "%s: %s: %s\n", tool, path.c_str(), failure.c_str());
    return false;
}

} // namespace orv::util
