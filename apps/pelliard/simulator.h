// The controller between the machine and the Qt window: it is the machine's host
// (counter, key-state table, drawing, file dialog) and carries out the window's
// commands (open, close, reset, the display options, exit) with the loader
// operations. The window forwards its events here; the host loop drives OnIdle. It
// also tells the user of a write of the program's files that failed: every one on
// standard error, and one found when a file was closed in a message box as well. While
// it exists, SIGINT and SIGTERM are the Exit command, so that the program's files are
// closed and the launcher is told (a second one ends the process at once).
//
// The running commands live here too: the user's pause (a flag of its own, apart from
// the debugger's m.paused), frame advance, fast forward, rewind, the save slots and
// GIF recording. All of them work on the counter the machine sees (MachineClock), so
// that the machine's own order of steps, delay ticks and display frames never changes.
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apps/pelliard/gif_recording.h"
#include "apps/pelliard/host_keys.h"
#include "apps/pelliard/machine_clock.h"
#include "apps/pelliard/presentation.h"
#include "lib/link/launcher_link.h"
#include "lib/rewind/rewind_buffer.h"
#include "lib/state/state.h"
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
    uint64_t time_stamp() override { return clock_.now(); }
    // Called whenever a program starts or restarts: the rewind history is forgotten.
    void reset_presentation() override;
    void set_program_commands_enabled(bool enabled) override;
    void invalidate_window() override;
    void present_screen(const Machine& m) override;
    void read_key_state(std::array<uint8_t, 256>& state) override { state = keyboard_.read(); }
    // The start picture returns; a GIF recording ends with the program.
    void show_program_ended() override;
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
    // --watch: opens the program as OpenProgram does, but a file that cannot be used is
    // passed over without a message box (a build may not have finished writing it).
    bool ReopenProgram(const QString& path);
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

    // ---- The "运行" commands. Opening or closing a program ends a pause, a fast
    // forward and a rewind; a reset keeps the pause.
    // "暂停/继续    F10" (and Pause): the machine and its counter stand still; on
    // resume they go on from there. Nothing happens while no program runs.
    void TogglePauseCommand();
    bool user_paused() const { return user_paused_; }
    // "前进一帧    F11": pauses when the program runs, then lets the counter run up to
    // the next display frame, which the host loop takes with everything before it;
    // then the machine stands still again.
    void AdvanceFrameCommand();
    bool advancing() const { return advancing_; }
    // Tab held: the machine's counter runs FAST_FORWARD_SPEED times as fast as the
    // host's; the window is drawn at most 60 times a second meanwhile.
    void SetFastForward(bool on);
    bool fast_forward() const { return fast_forward_; }
    // Backspace held: the machine stands still and the host loop calls RewindStep 60
    // times a second; when let go the program goes on from the state shown.
    void SetRewinding(bool on);
    bool rewinding() const { return rewinding_; }
    // Takes the newest state of the rewind history back into the machine and shows its
    // screen. False when the history is empty.
    bool RewindStep();
    const rewind::RewindBuffer& rewind_history() const { return rewind_; }
    // Whether the host loop is to leave the machine alone (paused, or rewinding).
    bool machine_held() const { return rewinding_ || (user_paused_ && !advancing_); }

    // "存档" and F7 (slot last used): the running program's state into slot 1-9 with a
    // picture of the screen. False, after a message box, when it cannot be written.
    bool SaveSlot(int slot);
    bool QuickSave() { return SaveSlot(last_slot_); }
    // "读档" and F9: the slot's state into the machine. A refused state (another
    // program's, a damaged file) changes nothing and is reported in a message box; notes
    // (a file the state had open is gone) are shown after the load.
    bool LoadSlot(int slot);
    bool QuickLoad() { return LoadSlot(last_slot_); }
    int last_slot() const { return last_slot_; }
    // The running program's slot folder (save_slots.h); empty while no program is loaded.
    std::string StatesFolder() const;

    // "录制GIF    Insert": starts a recording into the pictures folder, or stops it and
    // says where the file went. While no program runs a recording cannot start.
    void ToggleGifCommand();
    bool gif_recording() const { return gif_.recording(); }
    const QString& gif_path() const { return gif_.path(); }
    // "GIF设定": what the next recording shows.
    GifOptions& gif_options() { return gif_options_; }

    // The host loop calls this after every OnIdle call that took a display frame: the
    // frame goes into the rewind history and the GIF, and a frame advance ends.
    void FrameTaken();
    // Steps of the running program so far (kept in its states).
    void CountSteps(uint64_t steps) { program_steps_ += steps; }
    uint64_t program_steps() const { return program_steps_; }
    // The path of the program opened last (empty before the first).
    const std::string& program_path() const { return program_path_; }

    // The host counter the machine's counter follows (tests give their own).
    void SetCounterSource(MachineClock::Source source) { clock_ = MachineClock(std::move(source)); }
    MachineClock& clock() { return clock_; }
    // Frames drawn into the window's LCD area so far (fast forward leaves some out).
    uint64_t frames_shown() const { return frames_shown_; }

    Machine& machine() { return machine_; }
    Pacing& pacing() { return pacing_; }
    void set_pacing(const Pacing& pacing) { pacing_ = pacing; }
    Presentation& presentation() { return presentation_; }
    HostKeyboard& keyboard() { return keyboard_; }
    DeviceWindow* window() const { return window_; }

private:
    // Opens, tests and starts a program; shows the message of a failure unless quiet.
    bool Load(const std::string& path, LoadOrigin origin, bool quiet = false);
    // Writes the display options and the zoom to the kept settings.
    void SaveWindowSettings();
    // Pause, advance, fast forward and rewind off, the history forgotten.
    void EndRunningCommands();
    // The clock held, released or sped up as the running commands say.
    void UpdateClock();
    // The paused mark of the debugger, else the user's, else none.
    void UpdatePausedMark();
    // The host clock for a state taken now.
    state::HostClock CurrentClock();
    // After a state went into the machine: pacing from the present counter, steps, menus
    // and the screen.
    void StateLoaded(const state::HostClock& clock);
    // The LCD area drawn from screen memory and shown in the window now.
    void ShowScreenNow();
    // Stops a GIF recording, if one runs, and says where it went.
    void StopGif();
    void Note(const QString& text);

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
    // The debugger's paused mark (empty: none).
    QString debugger_where_;
    bool debugger_mark_ = false;

    MachineClock clock_;
    bool user_paused_ = false;
    bool advancing_ = false;
    bool fast_forward_ = false;
    bool rewinding_ = false;
    uint64_t program_steps_ = 0;
    // Fast forward: the host counter when the window was last drawn, and whether a frame
    // has changed the LCD since.
    uint64_t last_shown_host_ = 0;
    bool screen_behind_ = false;
    uint64_t frames_shown_ = 0;
    rewind::RewindBuffer rewind_;
    std::vector<uint8_t> rewind_state_; // the state being pushed or popped
    std::string program_path_;
    int last_slot_ = 1;
    GifRecording gif_;
    GifOptions gif_options_;
};

// How many times as fast as the host's the machine's counter runs in fast forward.
inline constexpr uint32_t FAST_FORWARD_SPEED = 4;

} // namespace orv::frontend
