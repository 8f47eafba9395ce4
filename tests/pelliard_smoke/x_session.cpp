// Background processes, the private X server and the X tools for the window test.
#include "tests/pelliard_smoke/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

// Starts child processes with a chosen environment and output file, waits for them with a
// deadline, and stops them with SIGTERM and then SIGKILL. spawn and wait_status_of sit under
// ChildProcess and run_tool. ChildProcess records the final wait status once through Reap, so its
// destructor stops only a child still running. run_tool collects a short-lived tool's output
// through a pipe until end of file or its deadline. VirtualDisplay runs Xvfb as a ChildProcess and
// reads the display number back through a pipe descriptor kept open in the child. visible_windows
// and capture_root call xdotool and import through run_tool, with environments built by
// environment_for_display from environ.
extern char** environ;

namespace orv::test {

namespace {

using Clock = std::chrono::steady_clock;

// True only when entry is exactly name followed by '=': for name PATH, "PATH=/bin" matches, but
// "PATHX=1" and a bare "PATH" do not, because the character at index length must be '='.
bool has_name(const std::string& entry, const char* name) {
    const std::size_t length = std::strlen(name);
    return entry.size() > length && entry.compare(0, length, name) == 0 && entry[length] == '=';
}

// Starts argv with the environment; the child's standard output and error go to out_fd,
// its input comes from /dev/null, and keep_fd (if not -1) stays open in it. Every
// other descriptor is closed in the child, and the child gets SIGKILL when we die.
pid_t spawn(const std::vector<std::string>& argv, const Environment& environment, int out_fd,
            int keep_fd) {
    // Everything the child needs is prepared before the fork: after it, only
    // async-signal-safe calls are allowed.
    std::vector<char*> args;
    // The pointers point into the strings of argv and environment, so those must outlive the exec;
    // the const_cast is needed because execvpe takes arrays of char*.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    // The close loop's upper bound is sysconf's descriptor limit capped at 65536, or 1024 when
    // sysconf reports no limit or fails.
    const long open_max = sysconf(_SC_OPEN_MAX);
    const int last_fd = open_max > 0 ? static_cast<int>(std::min(open_max, 65536L)) : 1024;
    // Recorded before the fork so the child can tell whether the parent died before
    // PR_SET_PDEATHSIG took effect.
    const pid_t parent = getpid();

    const pid_t pid = fork();
    // In the parent this returns the child's pid, or -1 when fork failed; only the child continues
    // below.
    if (pid != 0) return pid;
    // If the parent has already exited, getppid no longer equals parent and the death signal would
    // never come, so the child leaves with 126, as it does for every setup failure; 127 means the
    // exec itself failed.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(126);
    const int null_fd = open("/dev/null", O_RDONLY);
    // Standard input becomes /dev/null so the child never reads the test's input, and both output
    // streams share out_fd.
    if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(out_fd, 2) < 0)
        _exit(126);
    // Descriptors 0 to 2 were just set up; closing everything from 3 upward drops inherited pipes
    // and files, including the original out_fd unless it equals keep_fd.
    for (int fd = 3; fd < last_fd; ++fd)
        if (fd != keep_fd) close(fd);
    // keep_fd may carry FD_CLOEXEC, since the pipes here are made with O_CLOEXEC, so the flag is
    // cleared or the descriptor would vanish at exec.
    if (keep_fd >= 0 && fcntl(keep_fd, F_SETFD, 0) != 0) _exit(126);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
}

// Polls waitpid every 20 ms until the child is reaped or timeout passes; ended tells the two cases
// apart, and the returned status means something only when ended is true.
int wait_status_of(pid_t pid, milliseconds timeout, bool& ended) {
    const Clock::time_point deadline = Clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            ended = true;
            return status;
        }
        if (Clock::now() >= deadline) {
            ended = false;
            return 0;
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
}

// Waits for the end, with a polite request first and force after it.
int stop(pid_t pid) {
    bool ended = false;
    // SIGTERM lets the child shut down by itself; if it has not exited after 3 s, SIGKILL and a
    // blocking waitpid make sure the child is reaped so no zombie remains.
    kill(pid, SIGTERM);
    int status = wait_status_of(pid, milliseconds(3000), ended);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return status;
}

} // namespace

// Copies environ except DISPLAY, QT_QPA_PLATFORM and any variable an extra entry sets, then
// appends DISPLAY and the extras. Example: with PATH and DISPLAY=:0 in environ and extra
// {"PATH=/x"}, the result is DISPLAY=<display> followed by PATH=/x, so each name appears once.
Environment environment_for_display(const std::string& display, const Environment& extra) {
    Environment environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const bool replaced =
            std::any_of(extra.begin(), extra.end(), [&](const std::string& added) {
                // The name of an extra entry is everything before its first '='; an entry with no
                // '=' uses the whole string as the name.
                return has_name(text, added.substr(0, added.find('=')).c_str());
            });
        if (!replaced && !has_name(text, "DISPLAY") && !has_name(text, "QT_QPA_PLATFORM"))
            environment.push_back(text);
    }
    environment.push_back("DISPLAY=" + display);
    environment.insert(environment.end(), extra.begin(), extra.end());
    return environment;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Environment& environment,
                           const std::filesystem::path& output, int keep_fd) {
    // Opened before spawn and closed right after it, since the child holds its own copies on
    // descriptors 1 and 2. When the file cannot be opened or fork fails, pid_ stays or becomes -1
    // and started() is false.
    const int out_fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out_fd < 0) return;
    pid_ = spawn(argv, environment, out_fd, keep_fd);
    close(out_fd);
}

ChildProcess::~ChildProcess() {
    // Only a started child that has not been reaped is stopped, so a pid already waited on is
    // never waited on again.
    if (started() && !ended_) Reap(stop(pid_));
}

// Once this runs, WaitForExit returns true at once and the destructor leaves the pid alone.
void ChildProcess::Reap(int status) {
    ended_ = true;
    wait_status_ = status;
}

// Returns false for a child that never started and true at once after an earlier reap; otherwise
// the child is reaped only when it ends within timeout.
bool ChildProcess::WaitForExit(milliseconds timeout) {
    if (!started()) return false;
    if (ended_) return true;
    bool ended = false;
    const int status = wait_status_of(pid_, timeout, ended);
    if (ended) Reap(status);
    return ended;
}

std::string ChildProcess::Ending() const {
    if (!ended_) return "still running";
    // Decodes the stored waitpid status; the last branch covers a status that is neither a normal
    // exit nor a signal.
    if (WIFEXITED(wait_status_)) return "exit status " + std::to_string(WEXITSTATUS(wait_status_));
    if (WIFSIGNALED(wait_status_)) return "signal " + std::to_string(WTERMSIG(wait_status_));
    return "wait status " + std::to_string(wait_status_);
}

int ChildProcess::exit_status() const {
    return ended_ && WIFEXITED(wait_status_) ? WEXITSTATUS(wait_status_) : -1;
}

ToolResult run_tool(const std::vector<std::string>& argv, const Environment& environment,
                    milliseconds timeout) {
    ToolResult result;
    int pipe_fds[2];
    // spawn makes the write end the child's output, and the parent closes its own copy right
    // after, so read sees end of file once the tool's copies are closed.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return result;
    const pid_t pid = spawn(argv, environment, pipe_fds[1], -1);
    close(pipe_fds[1]);
    if (pid < 0) {
        close(pipe_fds[0]);
        return result;
    }
    // Read until the tool closes its output or the time is up.
    const Clock::time_point deadline = Clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        // The remaining time is recomputed on each pass, so the whole read loop, not each poll, is
        // bounded by timeout.
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd poll_fd = {pipe_fds[0], POLLIN, 0};
        const int ready = poll(&poll_fd, 1, static_cast<int>(left));
        // A signal interrupting poll just retries; a poll error or timeout ends the reading, as
        // does read returning 0 at end of file.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipe_fds[0]);
    // Waiting gets only what is left of the same deadline, clamped at zero; a tool still running
    // then is stopped, and finished stays false.
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    bool ended = false;
    int status = wait_status_of(pid, std::max(left, milliseconds(0)), ended);
    if (!ended) status = stop(pid);
    result.finished = ended;
    // status keeps its default -1 when the tool ended by a signal or was killed.
    if (ended && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

VirtualDisplay::VirtualDisplay(int width, int height, const std::filesystem::path& log,
                               milliseconds timeout) {
    // Xvfb writes the display number it took, and a newline, once it accepts clients.
    int pipe_fds[2];
    // On pipe failure server_ stays empty and name_ stays empty.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The write end's number is passed both in argv and as keep_fd, so Xvfb inherits it under that
    // same number; the screen depth is fixed at 24.
    server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipe_fds[1]),
                                             "-screen", "0", screen, "-nolisten", "tcp"},
                    environment_for_display(""), log, pipe_fds[1]);
    // The parent's write end is closed so that a server exiting without writing gives end of file
    // instead of a wait until the deadline.
    close(pipe_fds[1]);
    std::string number;
    const Clock::time_point deadline = Clock::now() + timeout;
    // Reads one byte at a time up to the newline; a deadline, end of file or failed start leaves
    // name_ empty. Example: the bytes '1', '2', '\n' give name_ ":12".
    while (server_->started()) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        pollfd poll_fd = {pipe_fds[0], POLLIN, 0};
        if (left <= 0 || poll(&poll_fd, 1, static_cast<int>(left)) <= 0) break;
        char c = 0;
        if (read(pipe_fds[0], &c, 1) != 1) break;
        if (c == '\n') {
            if (!number.empty()) name_ = ":" + number;
            break;
        }
        number += c;
    }
    close(pipe_fds[0]);
}

std::vector<WindowInfo> visible_windows(const Environment& environment, WindowField field,
                                        const std::string& pattern) {
    std::vector<WindowInfo> windows;
    const char* option = field == WindowField::Name ? "--name" : "--class";
    const ToolResult found = run_tool({"xdotool", "search", "--onlyvisible", option, pattern},
                                      environment, milliseconds(10000));
    // Any failure or nonzero exit of the search yields an empty list; otherwise the output is read
    // one window id per line.
    if (!found.finished || found.status != 0) return windows;
    std::istringstream ids(found.output);
    for (std::string id; std::getline(ids, id);) {
        // Lines that are not plain decimal ids, such as messages from standard error sharing the
        // output, are skipped.
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
        const ToolResult shape = run_tool({"xdotool", "getwindowgeometry", "--shell", id},
                                          environment, milliseconds(10000));
        // A window whose geometry query fails is left out instead of being reported with a zero
        // rectangle.
        if (!shape.finished || shape.status != 0) continue;
        // Lines WINDOW=, X=, Y=, WIDTH=, HEIGHT=, SCREEN=.
        int x = 0, y = 0, width = 0, height = 0;
        std::istringstream lines(shape.output);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos) continue;
            const std::string key = line.substr(0, equals);
            // atoi gives 0 for a value that is not a number; keys other than the four are ignored,
            // so WINDOW and SCREEN are dropped.
            const int value = std::atoi(line.c_str() + equals + 1);
            if (key == "X") x = value;
            if (key == "Y") y = value;
            if (key == "WIDTH") width = value;
            if (key == "HEIGHT") height = value;
        }
        windows.push_back({id, QRect(x, y, width, height)});
    }
    return windows;
}

QImage capture_root(const Environment& environment, const QRect& area,
                    const std::filesystem::path& file) {
    // ImageMagick geometry WxH+X+Y: an area at (10, 20) of size 300x200 gives "300x200+10+20";
    // +repage drops the crop offset from the written PNG.
    const std::string crop = std::to_string(area.width()) + "x" + std::to_string(area.height()) +
                             "+" + std::to_string(area.x()) + "+" + std::to_string(area.y());
    const ToolResult taken = run_tool(
        {"import", "-silent", "-window", "root", "-crop", crop, "+repage", "png:" + file.string()},
        environment, milliseconds(20000));
    if (!taken.finished || taken.status != 0) return {};
    QImage image(QString::fromStdString(file.string()));
    // A capture clipped at the screen edge comes back smaller than area and counts as a failure,
    // so callers get either exactly area's size or a null image.
    if (image.size() != area.size()) return {};
    // Converted so every returned image has one pixel format, whatever the PNG held.
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace orv::test
