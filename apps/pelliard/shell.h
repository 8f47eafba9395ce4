// The simulator's start and end: the data folders, the font file, the settings files,
// the pacing values, the window with its kept display options and zoom, the program named on the
// command line (or the debug adapter that opens one; with --watch, the watch on its file), the
// host loop, and at the end the working folder saved for the next start.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "apps/pelliard/command_line.h"
#include "apps/pelliard/data_folder.h"
#include "apps/pelliard/settings.h"
#include "syslib/fonts.h"

namespace orv {
struct Machine;
}

namespace orv::frontend {

class DebugAdapter;
class DeviceWindow;
class HostLoop;
class ProgramWatcher;
class ShellDialogs;
class Simulator;
class WindowReplay;

// Exit status after a start-up failure (no font file, a data folder that cannot be
// made, a named program that cannot be used), so that whatever started the simulator
// can tell.
inline constexpr int START_UP_FAILED = 1;

class Shell {
public:
    Shell(Machine& m, ShellDialogs& dialogs);
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;
    ~Shell();

    // Everything up to the host loop: the font file from folders.font_folder, then the
    // root folder made if it is missing, the settings file in it, and so on. Returns 0
    // when the loop may run, else the exit status (after the message box).
    int StartUp(const CommandLine& line, const DataFolders& folders);
    // The same with the folders that the data-folder rule (data_folder.h) gives for an
    // executable in executable_folder.
    int StartUp(const CommandLine& line, const std::string& executable_folder);
    // After StartUp with --dap: serves the Debug Adapter Protocol on in_fd and out_fd
    // from the host loop's thread; the launch request names the program.
    void ServeDebugAdapter(int in_fd, int out_fd);
    // The host loop until Exit, then the shut-down; returns the exit status.
    int Run();
    // Saves the working folder in the settings file.
    void ShutDown();

    Simulator& simulator() { return *simulator_; }
    DeviceWindow& window() { return *window_; }
    HostLoop& loop() { return *loop_; }
    DebugAdapter* debug_adapter() { return debug_adapter_.get(); }
    // With --watch, the watch on the program file; else null.
    ProgramWatcher* watcher() { return watcher_.get(); }

private:
    Machine& machine_;
    ShellDialogs& dialogs_;
    FontTables fonts_;
    std::optional<SimulatorSettings> settings_;
    std::optional<WindowSettings> window_settings_;
    std::unique_ptr<Simulator> simulator_;
    std::unique_ptr<DeviceWindow> window_;
    std::unique_ptr<HostLoop> loop_;
    std::unique_ptr<DebugAdapter> debug_adapter_;
    std::unique_ptr<WindowReplay> replay_; // --replay
    std::unique_ptr<ProgramWatcher> watcher_;
    std::string started_in_; // the working folder at start-up, for relative program paths
};

// The folder of the running executable, ending with '/'.
std::string executable_folder();

} // namespace orv::frontend
