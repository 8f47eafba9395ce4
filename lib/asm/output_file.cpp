// Atomic replacement of an output file through a temporary file and rename().
#include "lib/asm/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orv::assembler {

namespace {

// Loops because write may write fewer bytes than requested; an EINTR interruption is retried, and
// any other error stops the loop with its message. Empty on success.
std::string write_all(int fd, std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::string("write failed: ") + std::strerror(errno);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return {};
}

// Devices, pipes and the like (/dev/stdout) are written in place: renaming a
// temporary file over them would replace the device entry itself.
std::string write_in_place(const std::string& path, std::string_view data) {
    // There is no O_CREAT, so this is used only for a path that already exists.
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return std::string("cannot open: ") + std::strerror(errno);
    std::string failure = write_all(fd, data);
    // A close failure is reported only when the write itself succeeded, so the first error is the
    // one returned.
    if (close(fd) != 0 && failure.empty())
        failure = std::string("write failed: ") + std::strerror(errno);
    return failure;
}

} // namespace

std::string write_file_atomically(const std::string& requested, std::string_view data) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A failed status lookup (for example a file that does not exist yet) counts as not existing,
    // so the path goes through the temporary-file route.
    const fs::file_status status = fs::status(requested, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) return write_in_place(requested, data);
    // A symbolic link keeps pointing at the file: the file it names is replaced.
    std::string path = requested;
    if (fs::is_symlink(fs::symlink_status(requested, ec))) {
        // When the link cannot be resolved, path remains the link itself and the rename replaces
        // the link.
        const fs::path target = fs::weakly_canonical(requested, ec);
        if (!ec) path = target.string();
    }
    // The temporary file is created beside the final path ("out.bin" gives "out.bin.tmp-" plus six
    // characters filled in by mkstemp) so the rename stays within one directory.
    std::string pattern = path + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) return std::string("cannot create a temporary file: ") + std::strerror(errno);
    std::string failure = write_all(fd, data);
    // mkstemp creates the file with mode 0600; give it the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    if (failure.empty() && fchmod(fd, 0666 & ~mask) != 0)
        failure = std::string("cannot set permissions: ") + std::strerror(errno);
    if (close(fd) != 0 && failure.empty())
        failure = std::string("write failed: ") + std::strerror(errno);
    // The rename runs only after the data, the permissions and close have all succeeded, so the
    // target never holds partial data.
    if (failure.empty() && std::rename(name.data(), path.c_str()) != 0)
        failure = std::string("cannot rename into place: ") + std::strerror(errno);
    // On any failure the temporary file is removed, and the original target is left untouched.
    if (!failure.empty()) std::remove(name.data());
    return failure;
}

bool write_output(const char* tool, const std::string& path, std::string_view data) {
    const std::string failure = write_file_atomically(path, data);
    if (failure.empty()) return true;
    std::fprintf(stderr, "%s: %s: %s\n", tool, path.c_str(), failure.c_str());
    return false;
}

std::string make_dependency_rule(const std::string& target, const std::vector<std::string>& files) {
    const auto escaped = [](const std::string& path) {
        std::string out;
        for (char c : path) {
            if (c == ' ' || c == '#' || c == '\\') out += '\\';
            if (c == '$') out += '$';
            out += c;
        }
        return out;
    };
    std::string rule = escaped(target) + ":";
    for (const std::string& file : files) rule += " " + escaped(file);
    return rule + "\n";
}

} // namespace orv::assembler
