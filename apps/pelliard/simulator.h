// The controller between the machine and the Qt window: it is the machine's host
// (counter, key-state table, drawing, file dialog) and carries out the window's
// commands (open, close, reset, the display options, exit) with the loader
// operations. The window forwards its events here; the host loop drives OnIdle. It
// also tells the user of a write of the program's files that failed: every one on
// standard error, and one found when a file was closed in a message box as well. While
// it exists, SIGINT and SIGTERM are the Exit command, so that the program's files are
// closed and the launcher is told (a second one ends the process at once).
#pragma once

#include <QString>
#include <memory>
#include <string>

#include "apps/pelliard/host_keys.h"
#include "apps/pelliard/presentation.h"
#include "lib/link/launcher_link.h"
#include "syslib/file_faults.h"
#include "vm/host.h"
#include "vm/host_loop.h"
#include "vm/loader.h"

class QSocketNotifier;

namespace orv::frontend {

class DeviceWindow;
class ShellDialogs;
class WindowSettings;

class Simulator : public PlainHost {
public:
    // The machine must already know its font tables and root folder.
    Simulator(Machine& m, ShellDialogs& dialogs);
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;
    ~Simulator() override;

    // Set once the window exists; until then drawing and menu changes go nowhere.
    void AttachWindow(DeviceWindow* window) { window_ = window; }

    // ---- The machine's host.
    // The host's local time; a session recording keeps it.
    LocalTime local_time() override;
    uint64_t time_stamp() override;
    void reset_presentation() override { presentation_.ResetLcd(); }
    void set_program_commands_enabled(bool enabled) override;
    void invalidate_window() override;
    void present_screen(const Machine& m) override;
    void read_key_state(std::array<uint8_t, 256>& state) override { state = keyboard_.read(); }
    void show_program_ended() override {
        presentation_.SetPictureState(PictureState::ProgramEnded);
    }
    bool choose_file(const std::string& initial_folder, std::string& chosen) override;
    void working_folder_changed(const std::string& folder) override;
    // Sends the data area and the line to the launcher; without one the machine stays
    // stopped until a reset or close.
    void report_break(Machine& m, uint32_t line) override;

    // ---- The launcher (a debugger listening on 127.0.0.1:port, "/W").
    // Connects and tells the launcher that the window exists; no launcher when nothing
    // listens. A launcher that put its key in the environment hears it first. A resume
    // from it sets the stop mode and lets the machine go on.
    void ConnectLauncher(uint32_t port);
    // Handles every record the launcher has sent, without waiting; the host loop calls
    // it before it sleeps.
    void PollLauncher() { launcher_.poll(); }
    // Tells the launcher that the simulator has ended.
    void TellLauncherEnded();
    const link::LauncherLink& launcher() const { return launcher_; }

    // ---- Commands.
    // "打开Morvane文件...": the Open dialog, then the program it names.
    void OpenProgramFile();
    // Opens a program as the Open command does, without the dialog (a dropped file).
    // False, after the message box, when the file cannot be used.
    bool OpenProgram(const QString& path);
    // The program named at start-up. False, after the message box, when it cannot be
    // used; the simulator then ends.
    bool LoadProgramPath(const std::string& path);
    // A debugger's launch request: opens the program as one named at start-up, but a
    // failure comes back in error (in English, for the client) instead of a message box.
    bool LoadProgramForDebugger(const std::string& path, std::string& error);
    // "关闭Morvane".
    void CloseCommand();
    // "复位        F8" and F8, greyed or not.
    void ResetCommand();
    // "隔行扫描" and "黑白".
    void ToggleInterlaced();
    void ToggleBlackAndWhite();
    // "缩放": the window at this factor (one of ZOOM_FACTORS).
    void ZoomCommand(double factor);
    // From now on the display options and the zoom are written to settings as they
    // change, for the next start (nullptr: kept nowhere).
    void KeepWindowSettings(WindowSettings* settings) { window_settings_ = settings; }
    // "退出", Alt+F4 and closing the window: closes the program and ends the loop.
    void ExitCommand();

    bool quit_requested() const { return quit_requested_; }
    bool program_commands_enabled() const { return program_commands_enabled_; }
    // While a debugger's session holds the program (--dap, from its launch on), no other
    // program may be opened: the session's breakpoints and debug information belong to
    // the launched one. The Open item is greyed and a dropped file refused.
    void SetDebuggerHoldsProgram(bool held);
    bool open_allowed() const { return !debugger_holds_program_; }
    // The name the next Open dialog proposes: the last program without its extension.
    const QString& proposed_program() const { return proposed_program_; }

    // The paused mark on the case and in the window title while a debugger holds the
    // program; where is the place it stopped at ("game.c:14").
    void ShowPausedMark(const QString& where);
    void HidePausedMark();

    Machine& machine() { return machine_; }
    Pacing& pacing() { return pacing_; }
    void set_pacing(const Pacing& pacing) { pacing_ = pacing; }
    Presentation& presentation() { return presentation_; }
    HostKeyboard& keyboard() { return keyboard_; }
    DeviceWindow* window() const { return window_; }

private:
    // Opens, tests and starts a program; shows the message of a failure.
    bool Load(const std::string& path, LoadOrigin origin);
    // Writes the display options and the zoom to the kept settings.
    void SaveWindowSettings();

    Machine& machine_;
    ShellDialogs& dialogs_;
    FileFaultListener previous_file_fault_listener_;
    link::LauncherLink launcher_;
    QSocketNotifier* launcher_notifier_ = nullptr;
    QSocketNotifier* signal_notifier_ = nullptr;
    DeviceWindow* window_ = nullptr;
    Pacing pacing_;
    Presentation presentation_;
    HostKeyboard keyboard_;
    QString proposed_program_;
    WindowSettings* window_settings_ = nullptr;
    bool program_commands_enabled_ = false;
    bool quit_requested_ = false;
    bool debugger_holds_program_ = false;
};

} // namespace orv::frontend
