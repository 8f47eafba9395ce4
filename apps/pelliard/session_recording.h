// Recording a session in the simulator and showing a recording again. The process has
// one SessionRecording: --record and the "录制操作" command (Home) start it; the host
// loop tells it about every OnIdle call and batch of steps, the simulator about its
// answers to the program (local times, the file dialog) and about F8. It stops when the
// user stops it, the program ends, another program is opened or closed, a state is
// loaded, or the window closes; then the file is written (lib/replay).
//
// WindowReplay is pelliard --replay: the recording played on a machine of its own, one
// display frame each 1/60 s, shown in the window, which keeps the last screen after it.
#pragma once

#include <QElapsedTimer>
#include <QMenu>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lib/replay/player.h"
#include "lib/replay/recorder.h"
#include "vm/host.h"
#include "vm/host_loop.h"
#include "vm/machine.h"

namespace orv::frontend {

class Simulator;

class SessionRecording {
public:
    // Starts recording the running program (from program_path) into path. "" or why it
    // cannot start.
    std::string Start(Simulator& simulator, const std::string& program_path,
                      const std::string& path);
    // Stops a recording under way and writes the file; the window shows where it went
    // (or why it could not be written), which is also returned; "" when none ran.
    QString Stop();
    bool recording() const { return recorder_.active(); }
    const std::string& path() const { return path_; }
    // The simulator is about to open a program: a recording under way stops, and the
    // program's path is kept for the next recording's name.
    void ProgramOpening(const std::string& program_path);
    const std::string& program_path() const { return program_path_; }

    // ---- The host loop: around every OnIdle call, after every batch of steps.
    void BeforeIdle(const Pacing& pacing);
    void AfterIdle(bool stepped, const Pacing& pacing);
    void AfterBatch(uint64_t steps);

    // ---- The simulator's answers and commands.
    void LocalTimeAnswered(const LocalTime& time) { recorder_.local_time_answered(time); }
    void FileChosen(bool picked, const std::string& chosen) {
        recorder_.file_chosen(picked, chosen);
    }
    void ProgramReset() { recorder_.program_reset(); }

private:
    // Stop without the note.
    QString Finish();
    void StopWhenEnded();

    replay::Recorder recorder_;
    Simulator* simulator_ = nullptr;
    std::string path_;
    std::string program_path_;
    uint32_t last_frame_tick_ = 0;
};

// The process's one session recording.
SessionRecording& session_recording();

// "录制操作    Home": starts recording the running program into the pictures folder, or
// stops the recording under way; the window says where the file goes.
void toggle_session_recording(Simulator& simulator);
// Adds the checkable "录制操作    Home" item to menu; it follows the recording and is
// greyed while no program runs and none is recorded.
void add_recording_item(QMenu* menu, Simulator& simulator);

// "<folder><program>-<yyyyMMdd-HHmmss>.orvrec" for a program path, in folder (ending
// with '/'); a number is added when the name is taken.
QString new_recording_path(const QString& folder, const std::string& program_path);

class WindowReplay {
public:
    explicit WindowReplay(Simulator& simulator);
    ~WindowReplay();
    WindowReplay(const WindowReplay&) = delete;
    WindowReplay& operator=(const WindowReplay&) = delete;

    // Loads the recording and starts showing it. False with the reason.
    bool Start(const std::string& path, std::string& error);
    bool finished() const { return finished_; }
    const replay::Player& player() const { return player_; }

private:
    // What the player shows goes to the window; the end of the program does not take
    // the last screen away.
    class Presenter : public Host {
    public:
        explicit Presenter(Simulator& simulator) : simulator_(simulator) {}
        uint64_t time_stamp() override { return 0; }
        LocalTime local_time() override { return {}; }
        void present_screen(const Machine& m) override;
        void invalidate_window() override;

    private:
        Simulator& simulator_;
    };

    void Tick();

    Simulator& simulator_;
    Presenter presenter_;
    replay::Player player_;
    std::unique_ptr<Machine> machine_;
    QTemporaryDir root_;
    std::string path_;
    QTimer timer_;
    QElapsedTimer elapsed_;
    bool finished_ = false;
};

} // namespace orv::frontend
