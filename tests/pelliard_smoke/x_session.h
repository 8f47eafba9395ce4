// Processes for the window test: children started in the background with their own
// environment, a private X server, and the command-line X tools that look at it and
// drive it (xdotool, ImageMagick's import).
#pragma once

#include <sys/types.h>

#include <QImage>
#include <QRect>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orv::test {

using std::chrono::milliseconds;

// NAME=value entries, as execve takes them.
using Environment = std::vector<std::string>;

// This process's environment without DISPLAY and QT_QPA_PLATFORM, with the display
// and the extra entries added: children talk to the private server through xcb, never
// to the display or platform the test itself was started with.
Environment environment_for_display(const std::string& display, const Environment& extra = {});

// A process running in the background. Its standard output and error go to one file.
// It is killed when this process dies, and killed and reaped with the object if it is
// still running then.
class ChildProcess {
public:
    // argv[0] is looked up in PATH. keep_fd, when not -1, is handed to the child
    // under the same number (every other descriptor of ours is closed in the child).
    ChildProcess(const std::vector<std::string>& argv, const Environment& environment,
                 const std::filesystem::path& output, int keep_fd = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Waits until the process has ended or the time is up; true when it has ended.
    bool WaitForExit(milliseconds timeout);
    // After the end: "exit status N" or "signal N".
    std::string Ending() const;
    // The exit status after a normal exit; -1 after a signal or while running.
    int exit_status() const;

private:
    void Reap(int status);

    pid_t pid_ = -1;
    bool ended_ = false;
    int wait_status_ = 0;
};

struct ToolResult {
    bool finished = false; // ended by itself within the time allowed
    int status = -1;       // exit status after a normal exit
    std::string output;    // standard output and error together
};

// Runs a tool to its end, at most for timeout (then it is killed).
ToolResult run_tool(const std::vector<std::string>& argv, const Environment& environment,
                    milliseconds timeout);

// Xvfb on the first free display number, with one screen of the given size.
class VirtualDisplay {
public:
    VirtualDisplay(int width, int height, const std::filesystem::path& log, milliseconds timeout);
    // ":N" once the server is ready; empty when it did not start (see log).
    const std::string& name() const { return name_; }

private:
    std::optional<ChildProcess> server_;
    std::string name_;
};

// A top-level window as xdotool reports it.
struct WindowInfo {
    std::string id;
    QRect geometry; // on the root window
};

// What visible_windows matches a pattern against.
enum class WindowField { Name, Class };

// The mapped windows whose name or class matches the regular expression; empty when
// there is none or xdotool fails. (Qt's popup menus have an empty WM_NAME: they are
// found by their class.)
std::vector<WindowInfo> visible_windows(const Environment& environment, WindowField field,
                                        const std::string& pattern);

// Copies an area of the root window; a null image when the capture fails.
QImage capture_root(const Environment& environment, const QRect& area,
                    const std::filesystem::path& file);

} // namespace orv::test
