// Temporary file beside the target, renamed over it when complete.
#include "lib/pack/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::pack {

// Copies strerror's text into a std::string.
std::string error_text(int error_number) {
    return std::strerror(error_number);
}

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() {
    discard();
}

// Takes errno's text before discard, which leaves errno unchanged. The temporary file goes, and a
// caller can write "return fail();".
bool AtomicFile::fail() {
    error_ = error_text(errno);
    discard();
    return false;
}

// The temporary name is a hidden file in the target's folder: for example, "out/a.bin" gives
// "out/.a.bin." plus eight hex digits plus ".tmp". It sits in the same folder, so the rename in
// commit stays within the target's file system.
bool AtomicFile::open() {
    const size_t slash = target_.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::random_device random;
    // Up to 100 names are tried. Only EEXIST moves on to the next name; after 100 clashes the
    // error reported is EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        temporary_ = folder + "." + name + "." + suffix + ".tmp";
        // O_EXCL: never take over a file or link that is already there.
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) break;
        if (errno != EEXIST) {
            temporary_.clear();
            error_ = error_text(errno);
            return false;
        }
    }
    if (fd_ < 0) {
        temporary_.clear();
        error_ = error_text(EEXIST);
        return false;
    }
    // A file that is replaced keeps its permissions.
    struct stat info {};
    // Copies only the permission bits, 07777, and only when the target is an existing regular
    // file.
    if (stat(target_.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        fchmod(fd_, info.st_mode & 07777);
    return true;
}

// Loops over short writes and retries EINTR. Any other error removes the temporary file, so after
// a failed write only open can start again.
bool AtomicFile::write(const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd_, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail();
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool AtomicFile::commit() {
    // fsync puts the contents on disk before rename makes the target name point to them.
    if (fsync(fd_) != 0) return fail();
    const int fd = fd_;
    // fd_ is cleared before close, so discard never closes the same descriptor again after a
    // failed close.
    fd_ = -1;
    if (close(fd) != 0) return fail();
    // rename replaces the target in one step: readers see either the old file or the complete new
    // one.
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return fail();
    // With temporary_ empty, the destructor's discard has nothing to unlink.
    temporary_.clear();
    return true;
}

void AtomicFile::discard() {
    // Keeps errno, so the text that fail records and the caller's errno survive close and unlink.
    const int saved = errno;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    errno = saved;
}

} // namespace orv::pack
