// Processes and temporary files for tests.
#include "lib/testing/process.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The child gets the environment of this process through posix_spawn's last argument.
extern char** environ;

namespace orv::test {

namespace {

// Reads both pipes until they close, so neither side can block the child.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    int open_count = 2;
    char buffer[4096];
    while (open_count > 0) {
        // A timeout of -1 makes poll wait until a pipe has data or is closed.
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            // A read of zero (end of file) or an error closes that pipe; its fd becomes -1, which
            // poll ignores, and the loop ends once both are closed.
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            } else {
                (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
            }
        }
    }
}

} // namespace

ProcessResult run_process(const std::string& executable, const std::vector<std::string>& args) {
    ProcessResult result;
    int out_pipe[2], err_pipe[2];
    // When a pipe cannot be made, the result keeps status -1 and empty output.
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // The child closes its copies of the read ends, so only the parent holds them.
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write ends, or the pipes would never reach end of file and drain
    // would wait forever.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return result;
    }
    // Both pipes are drained before waitpid, so a child that fills a pipe buffer is not left
    // blocked while the parent waits for it.
    drain(out_pipe[0], err_pipe[0], result.out, result.err);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal leaves status at -1.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

TempDir::TempDir() {
    // mkdtemp replaces the XXXXXX in the string in place with the name it created.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvtest-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code form of remove_all does not throw, so the destructor cannot throw either.
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A missing or unreadable file gives an empty vector.
std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> program_bytes(const std::vector<uint8_t>& code) {
    // The 12 header bytes after the first four stay zero.
    std::vector<uint8_t> bytes(16 + code.size(), 0);
    bytes[0] = 'O';
    bytes[1] = 'R';
    bytes[2] = 'V';
    bytes[3] = 0x12;
    std::copy(code.begin(), code.end(), bytes.begin() + 16);
    return bytes;
}

} // namespace orv::test
