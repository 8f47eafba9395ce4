// The simulator's session recording and the replay of one in the window.
#include "apps/pelliard/session_recording.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "apps/pelliard/device_window.h"
#include "apps/pelliard/pictures_folder.h"
#include "apps/pelliard/presentation.h"
#include "apps/pelliard/simulator.h"
#include "lib/replay/recording_file.h"
#include "lib/state/state.h"

namespace orv::frontend {

// The recorder starts from the machine's present state and a host clock at the present time stamp
// with zero steps. On an error nothing else changes; on success the simulator, the path and the
// frame tick AfterIdle compares with are kept.
std::string SessionRecording::Start(Simulator& simulator, const std::string& program_path,
                                    const std::string& path) {
    Machine& m = simulator.machine();
    const Pacing& pacing = simulator.pacing();
    const std::string error = recorder_.begin(m, program_path, m.files.root_folder,
                                              state::host_clock(pacing, simulator.time_stamp(), 0));
    if (!error.empty()) return error;
    simulator_ = &simulator;
    path_ = path;
    last_frame_tick_ = pacing.last_frame_tick;
    return "";
}

QString SessionRecording::Finish() {
    // Nothing is written or returned when no recording is active or Start never bound a simulator.
    if (!recorder_.active() || !simulator_) return {};
    const state::HostClock clock =
        state::host_clock(simulator_->pacing(), simulator_->time_stamp(), recorder_.steps());
    // The counts are taken before finish, and the clock is built with the step count at the end.
    const uint64_t steps = recorder_.steps(), frames = recorder_.frames();
    const replay::Recording recording = recorder_.finish(clock);
    const std::string failure = replay::write_recording(path_, recording);
    const QString path = QFile::decodeName(path_.c_str());
    // A failed write gives a message on standard error and a note naming the path and the failure.
    // A successful one reports the counts on standard error and a note naming the file.
    if (!failure.empty()) {
        std::fprintf(stderr, "pelliard: cannot write the recording %s: %s\n", path_.c_str(),
                     failure.c_str());
        return QStringLiteral("无法保存录制 %1：%2").arg(path, QString::fromStdString(failure));
    }
    std::fprintf(stderr, "pelliard: recorded %llu steps and %llu frames into %s\n",
                 static_cast<unsigned long long>(steps), static_cast<unsigned long long>(frames),
                 path_.c_str());
    return QStringLiteral("操作已录制：%1").arg(path);
}

QString SessionRecording::Stop() {
    const QString line = Finish();
    // The note is shown only when the simulator has a window; the line is returned either way.
    if (!line.isEmpty() && simulator_ && simulator_->window()) simulator_->window()->ShowNote(line);
    return line;
}

void SessionRecording::ProgramOpening(const std::string& program_path) {
    // A recording in progress is finished before a new program opens, so it never spans two
    // programs. The path is then kept for the next Start.
    Stop();
    program_path_ = program_path;
}

void SessionRecording::BeforeIdle(const Pacing& pacing) {
    if (!recorder_.active()) return;
    // The frame tick is noted before the idle call so AfterIdle can tell whether a display frame
    // happened within it.
    last_frame_tick_ = pacing.last_frame_tick;
    recorder_.before_idle();
}

void SessionRecording::AfterIdle(bool stepped, const Pacing& pacing) {
    if (!recorder_.active()) return;
    // A display frame moved the frame tick; the key table then holds what the host
    // answered (nothing after refresh_keys changes it within the call).
    if (pacing.last_frame_tick != last_frame_tick_)
        recorder_.key_state_read(simulator_->machine().host_key_state);
    last_frame_tick_ = pacing.last_frame_tick;
    recorder_.after_idle(stepped);
    // Each idle call or batch ends the recording once the recorded program has ended.
    StopWhenEnded();
}

void SessionRecording::AfterBatch(uint64_t steps) {
    if (!recorder_.active()) return;
    recorder_.after_batch(steps);
    StopWhenEnded();
}

void SessionRecording::StopWhenEnded() {
    if (!recorder_.program_ended()) return;
    Stop();
}

SessionRecording& session_recording() {
    // A function-local static: one recording shared by the whole program, made on first use.
    static SessionRecording recording;
    return recording;
}

void toggle_session_recording(Simulator& simulator) {
    SessionRecording& recording = session_recording();
    // The same command starts and stops, so a second press ends the recording.
    if (recording.recording()) {
        recording.Stop();
        return;
    }
    DeviceWindow* window = simulator.window();
    const QString folder = QFile::decodeName(screenshot_folder(pictures_environment()).c_str());
    // Recordings go to the screenshot folder, created if needed; an unknown or uncreatable folder
    // only gives a note.
    if (folder.isEmpty() || !QDir(folder).mkpath(QStringLiteral("."))) {
        if (window) window->ShowNote(QStringLiteral("无法创建录制文件夹 %1").arg(folder));
        return;
    }
    // The program path is the one ProgramOpening stored, not one read from the simulator.
    const QString path = new_recording_path(folder, recording.program_path());
    const std::string error =
        recording.Start(simulator, recording.program_path(), QFile::encodeName(path).toStdString());
    if (!window) return;
    if (error.empty())
        window->ShowNote(QStringLiteral("正在录制操作：%1").arg(path));
    else
        window->ShowNote(QStringLiteral("无法录制：%1").arg(QString::fromStdString(error)));
}

void add_recording_item(QMenu* menu, Simulator& simulator) {
    QAction* item = menu->addAction(QStringLiteral("录制操作    Home"));
    item->setCheckable(true);
    QObject::connect(item, &QAction::triggered,
                     [&simulator] { toggle_session_recording(simulator); });
    // The check mark and enabled state are refreshed whenever the menu opens: enabled while
    // recording, so it can always be stopped, or while a program runs. The lambdas hold the
    // simulator by reference.
    QObject::connect(menu, &QMenu::aboutToShow, [item, &simulator] {
        const bool recording = session_recording().recording();
        item->setChecked(recording);
        item->setEnabled(recording || simulator.machine().running);
    });
}

QString new_recording_path(const QString& folder, const std::string& program_path) {
    const QDir dir(folder);
    // completeBaseName drops only the last suffix: "a.b.bin" gives "a.b".
    const QString program = QFileInfo(QFile::decodeName(program_path.c_str())).completeBaseName();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = dir.filePath(QStringLiteral("%1-%2.orvrec").arg(program, stamp));
    // A name already taken within the same second gets -2, -3 and so on:
    // "<program>-<stamp>-2.orvrec".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1-%2-%3.orvrec").arg(program, stamp).arg(n));
    return path;
}

// The presenter sends the player's screens and repaints to the simulator's window.
void WindowReplay::Presenter::present_screen(const Machine& m) { simulator_.present_screen(m); }

void WindowReplay::Presenter::invalidate_window() { simulator_.invalidate_window(); }

WindowReplay::WindowReplay(Simulator& simulator)
    : simulator_(simulator), presenter_(simulator), player_(&presenter_) {}

WindowReplay::~WindowReplay() {
    // The timer stops first so no Tick runs while the replay is being taken apart.
    timer_.stop();
    // The machine's files are closed before the folder they are in goes.
    if (machine_ && machine_->running) close_program(*machine_);
}

bool WindowReplay::Start(const std::string& path, std::string& error) {
    // read_recording fills error on failure; every failing path returns before the timer starts.
    std::optional<replay::Recording> recording = replay::read_recording(path, error);
    if (!recording) return false;
    if (!root_.isValid()) {
        error = "cannot make a temporary folder for the recording's files";
        return false;
    }
    // The replay runs on a machine of its own, sharing only the simulator's fonts, with its files
    // in the temporary folder.
    machine_ = std::make_unique<Machine>();
    machine_->fonts = simulator_.machine().fonts;
    if (!player_.load(*machine_, std::move(*recording),
                      QFile::encodeName(root_.path()).toStdString(), error))
        return false;
    path_ = path;
    simulator_.presentation().SetPictureState(PictureState::ProgramShown);
    timer_.setTimerType(Qt::PreciseTimer);
    // The 4 ms timer only polls; pacing comes from the elapsed time in Tick.
    timer_.setInterval(4);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    elapsed_.start();
    timer_.start();
    return true;
}

void WindowReplay::Tick() {
    // Frame k is shown k/60 s after the start.
    const uint64_t due = static_cast<uint64_t>(elapsed_.elapsed()) * 60 / 1000 + 1;
    while (!finished_ && player_.frames() < due) {
        const replay::ReplayStatus status = player_.run_to_next_frame();
        // Any status but Running ends the replay once: the timer stops and the outcome is
        // reported. Finished means the screens and the final machine matched; anything else gives
        // the player's message.
        if (status == replay::ReplayStatus::Running) continue;
        finished_ = true;
        timer_.stop();
        QString note;
        if (status == replay::ReplayStatus::Finished) {
            std::fprintf(stderr,
                         "pelliard: replayed %llu steps and %llu frames; the screens and the "
                         "final machine match the recording\n",
                         static_cast<unsigned long long>(player_.steps()),
                         static_cast<unsigned long long>(player_.frames()));
            note = QStringLiteral("回放结束");
        } else {
            std::fprintf(stderr, "pelliard: %s: %s\n", path_.c_str(), player_.message().c_str());
            note =
                QStringLiteral("回放与录制不符：%1").arg(QString::fromStdString(player_.message()));
        }
        if (DeviceWindow* window = simulator_.window()) window->ShowNote(note);
    }
}

} // namespace orv::frontend
