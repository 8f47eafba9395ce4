// The machine's host in the window, and the window's commands.
#include "apps/pelliard/simulator.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <utility>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include "apps/pelliard/counter.h"
#include "apps/pelliard/device_window.h"
#include "apps/pelliard/pictures_folder.h"
#include "apps/pelliard/save_slots.h"
#include "apps/pelliard/session_recording.h"
#include "apps/pelliard/settings.h"
#include "apps/pelliard/shell_dialogs.h"
#include "lib/util/atomic_file.h"

namespace orv::frontend {

namespace {

// SIGINT and SIGTERM reach the event loop through this pipe.
int signal_pipe[2] = {-1, -1};
// The actions in place before the handler are kept here, so the destructor can put them back.
struct sigaction previous_actions[2];
constexpr int kStopSignals[2] = {SIGINT, SIGTERM};

// The handler only writes one byte, because write is safe inside a signal handler; the real work
// happens in the event loop. The pipe is non-blocking, so a full pipe drops the byte instead of
// blocking. The "(void)!" discards the result of write.
void on_stop_signal(int) {
    const char byte = 1;
    (void)!::write(signal_pipe[1], &byte, 1);
}

// path without the extension of its last component, dot included.
QString without_extension(const QString& path) {
    // Examples: "/a/b.orv" gives "/a/b". "/a/.hidden" has its dot right after the slash and stays
    // whole. "/a.b/c" has its dot before the last slash and also stays whole.
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot <= path.lastIndexOf(u'/') + 1) return path; // no extension, or a dot file
    return path.left(dot);
}

} // namespace

Simulator::Simulator(Machine& m, ShellDialogs& dialogs)
    : machine_(m), dialogs_(dialogs), clock_(&read_counter) {
    // The machine's host calls now land on this object. The destructor clears the pointer only if
    // it still points here.
    machine_.host = this;
    // The listener in place before is kept and restored in the destructor. Faults of any other
    // Machine are ignored by this one.
    previous_file_fault_listener_ =
        set_file_fault_listener([this](const Machine& machine, const FileFault& fault) {
            if (&machine != &machine_) return;
            const std::string text = describe_file_fault(fault);
            std::fprintf(stderr, "pelliard: %s\n", text.c_str());
            // Every fault goes to stderr; only a fault at close also gets a message box.
            if (fault.at_close)
                dialogs_.ShowMessage(window_, QStringLiteral("文件没有写完！\n") +
                                                  QString::fromStdString(text));
        });
    // A signal is the Exit command: the program's files are closed and the loop ends.
    if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        // Only the first Simulator, the one that finds the pipe unset, installs the handlers. If
        // pipe2 fails, the signals keep their previous actions.
        struct sigaction action {};
        action.sa_handler = &on_stop_signal;
        sigemptyset(&action.sa_mask);
        // With SA_RESETHAND the default action returns after the first signal, so a second Ctrl+C
        // ends the process even when the loop never reads the pipe. SA_RESTART resumes system
        // calls the signal interrupted.
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        for (int i = 0; i < 2; ++i) sigaction(kStopSignals[i], &action, &previous_actions[i]);
        signal_notifier_ = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read);
        QObject::connect(signal_notifier_, &QSocketNotifier::activated, [this] {
            char bytes[16];
            // All pending bytes are drained until the non-blocking read fails. Several signals
            // that arrived together therefore lead to one ExitCommand.
            while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {
            }
            ExitCommand();
        });
    }
}

Simulator::~Simulator() {
    // Only the Simulator that installed the pipe owns it. Resetting the descriptors to -1 lets a
    // later Simulator install it again.
    if (signal_notifier_) {
        delete signal_notifier_;
        for (int i = 0; i < 2; ++i) sigaction(kStopSignals[i], &previous_actions[i], nullptr);
        for (int& fd : signal_pipe) {
            ::close(fd);
            fd = -1;
        }
    }
    set_file_fault_listener(std::move(previous_file_fault_listener_));
    delete launcher_notifier_;
    if (machine_.host == this) machine_.host = nullptr;
}

void Simulator::ConnectLauncher(uint32_t port) {
    // Without a launcher connection, no notifier is made and launcher_notifier_ stays null.
    if (!launcher_.connect(port, link::key_from_environment())) return;
    // A resume from the launcher sets the stop mode and lifts the machine's pause.
    launcher_.on_resume = [this](int32_t stop_mode) {
        machine_.stop_mode = stop_mode;
        machine_.paused = false;
    };
    // While a report waits for its acknowledgement the window stays alive; once the
    // simulator is to end (Exit, a signal), nothing waits for the launcher any more.
    launcher_.while_waiting = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    // quit_requested_ is set by ExitCommand, so an exit ends any wait for an acknowledgement.
    launcher_.stop_requested = [this] { return quit_requested_; };
    launcher_notifier_ = new QSocketNotifier(launcher_.fd(), QSocketNotifier::Read);
    QObject::connect(launcher_notifier_, &QSocketNotifier::activated, [this] {
        launcher_.poll();
        // Once the connection is gone, the notifier is disabled so a closed socket stops waking
        // the loop.
        if (!launcher_.connected()) launcher_notifier_->setEnabled(false);
    });
    // The launcher is told the process id as soon as the link is up.
    launcher_.send(link::MSG_STARTED, static_cast<uint32_t>(::getpid()), 0);
}

// Called from Shell::ShutDown, after the host loop has ended.
void Simulator::TellLauncherEnded() {
    launcher_.send(link::MSG_ENDED, 0, 0);
    launcher_.drop();
    if (launcher_notifier_) launcher_notifier_->setEnabled(false);
}

void Simulator::report_break(Machine& m, uint32_t line) {
    launcher_.report_break(static_cast<uint32_t>(::getpid()), m, line);
    // A break report that loses the connection also disables the notifier.
    if (!launcher_.connected() && launcher_notifier_) launcher_notifier_->setEnabled(false);
}

void Simulator::set_program_commands_enabled(bool enabled) {
    program_commands_enabled_ = enabled;
    if (window_) window_->UpdateProgramCommands();
}

void Simulator::invalidate_window() {
    if (window_) window_->RequestRepaint();
}

// Without fast forward, the window is updated only when the screen changed. With fast forward,
// changes gather in screen_behind_, and the window is updated only once frame_cycles of host time
// have passed and something changed. Example: with frame_cycles 1000 and the last update at 5000,
// host 5600 skips the frame and host 6000 draws it.
void Simulator::present_screen(const Machine& m) {
    const bool changed = presentation_.PresentScreen(&m.memory[SCREEN_MEMORY]);
    if (!window_) return;
    if (fast_forward_) {
        // The surface follows every frame (a GIF of the whole device reads it); the
        // window is drawn at most 60 times a second of host time.
        screen_behind_ = screen_behind_ || changed;
        const uint64_t host = clock_.host_now();
        if (host - last_shown_host_ < pacing_.frame_cycles) return;
        last_shown_host_ = host;
        if (!std::exchange(screen_behind_, false)) return;
    } else if (!changed) {
        return;
    }
    // frames_shown_ counts only the updates that reach the window.
    ++frames_shown_;
    window_->UpdateArea(lcd_rect());
}

void Simulator::reset_presentation() {
    presentation_.ResetLcd();
    // A fresh presentation also drops the rewind history and the step count.
    rewind_.clear();
    program_steps_ = 0;
}

// Each answer is handed to the recording, so a replay gets the same time.
LocalTime Simulator::local_time() {
    const LocalTime time = PlainHost::local_time();
    session_recording().LocalTimeAnswered(time);
    return time;
}

// On Cancel, chosen is left as it was. The recording hears about the choice either way.
bool Simulator::choose_file(const std::string& initial_folder, std::string& chosen) {
    const QString file = dialogs_.ChooseMachineFile(window_, QString::fromUtf8(initial_folder));
    if (!file.isEmpty()) chosen = QFile::encodeName(file).toStdString();
    session_recording().FileChosen(!file.isEmpty(), chosen);
    return !file.isEmpty();
}

// The result of chdir is ignored.
void Simulator::working_folder_changed(const std::string& folder) {
    // A folder that cannot be entered leaves the working folder as it was.
    (void)::chdir(folder.c_str());
}

bool Simulator::Load(const std::string& path, LoadOrigin origin, bool quiet) {
    // The recording stops before the machine changes, even if the load then fails.
    session_recording().ProgramOpening(path);
    const LoadResult result = load_program(machine_, path);
    if (result != LoadResult::Loaded) {
        // quiet suppresses the message box; the caller still gets false.
        if (!quiet) dialogs_.ShowMessage(window_, QString::fromUtf8(load_message(result, origin)));
        return false;
    }
    presentation_.SetPictureState(PictureState::ProgramShown);
    program_path_ = path;
    // EndRunningCommands clears the pause, fast forward, rewinding and its history, and any GIF,
    // so the new program starts plainly.
    EndRunningCommands();
    return true;
}

void Simulator::OpenProgramFile() {
    if (!open_allowed()) return;
    const QString start = proposed_program_.isEmpty() ? QDir::currentPath() : proposed_program_;
    const QString chosen = dialogs_.ChooseProgram(window_, start);
    // A debugger may have launched its program while the dialog was open.
    if (chosen.isEmpty() || !open_allowed()) return;
    // The dialog leaves the working folder at the chosen file's folder and its name
    // in the dialog's name field, whatever the file turns out to be.
    QDir::setCurrent(QFileInfo(chosen).absolutePath());
    // The full chosen name is kept first. Only after a successful load does the extension go, so
    // after a failure the dialog offers the same file again.
    proposed_program_ = chosen;
    if (Load(QFile::encodeName(chosen).toStdString(), LoadOrigin::Dialog))
        proposed_program_ = without_extension(chosen);
}

bool Simulator::OpenProgram(const QString& path) {
    if (!open_allowed()) return false;
    // Unlike OpenProgramFile, the working folder moves only after a successful load.
    if (!Load(QFile::encodeName(path).toStdString(), LoadOrigin::Dialog)) return false;
    QDir::setCurrent(QFileInfo(path).absolutePath());
    proposed_program_ = without_extension(QFileInfo(path).absoluteFilePath());
    return true;
}

bool Simulator::ReopenProgram(const QString& path) {
    if (!open_allowed()) return false;
    // The same as OpenProgram, except that a failure shows no message box.
    if (!Load(QFile::encodeName(path).toStdString(), LoadOrigin::Dialog, true)) return false;
    QDir::setCurrent(QFileInfo(path).absolutePath());
    proposed_program_ = without_extension(QFileInfo(path).absoluteFilePath());
    return true;
}

bool Simulator::LoadProgramPath(const std::string& path) {
    return Load(path, LoadOrigin::CommandLine);
}

bool Simulator::LoadProgramForDebugger(const std::string& path, std::string& error) {
    // This path makes no recording call and shows no message box; the reason goes back in error
    // for the debugger.
    const LoadResult result = load_program(machine_, path);
    switch (result) {
    case LoadResult::Loaded: break;
    case LoadResult::CannotOpen: error = path + ": cannot open the file"; return false;
    case LoadResult::NotValid: error = path + ": not a valid Morvane program"; return false;
    }
    presentation_.SetPictureState(PictureState::ProgramShown);
    program_path_ = path;
    EndRunningCommands();
    if (window_) window_->RequestRepaint();
    return true;
}

void Simulator::ShowPausedMark(const QString& where) {
    // Asking again for the same place changes nothing and draws nothing.
    if (debugger_mark_ && where == debugger_where_) return;
    debugger_mark_ = true;
    debugger_where_ = where;
    UpdatePausedMark();
}

void Simulator::HidePausedMark() {
    if (!debugger_mark_) return;
    debugger_mark_ = false;
    debugger_where_.clear();
    UpdatePausedMark();
}

// The debugger's mark wins over the user's pause; with neither, the mark is hidden and the title
// is plain.
void Simulator::UpdatePausedMark() {
    // The debugger's stop names its place; the user's pause says so.
    QRect changed;
    QString title = QStringLiteral("Pelliard");
    if (debugger_mark_) {
        changed = presentation_.ShowPausedMark(debugger_where_);
        title = QStringLiteral("Pelliard - paused at %1").arg(debugger_where_);
    } else if (user_paused_) {
        changed = presentation_.ShowPausedMark(QStringLiteral("暂停"));
        title = QStringLiteral("Pelliard - 暂停");
    } else {
        changed = presentation_.HidePausedMark();
    }
    if (!window_) return;
    // Only the part of the screen the mark changed is repainted.
    if (!changed.isEmpty()) window_->UpdateArea(changed);
    window_->setWindowTitle(title);
}

void Simulator::CloseCommand() {
    // The recording ends while the program is still open, before close_program changes the
    // machine.
    session_recording().Stop();
    if (machine_.running) close_program(machine_);
    presentation_.SetPictureState(PictureState::NoProgram);
    EndRunningCommands();
}

void Simulator::ResetCommand() {
    // The recording is told after the reset, so it records the reset that has already happened.
    reset_program(machine_);
    session_recording().ProgramReset();
    // A reset keeps the user's pause; the history went with the old run.
    advancing_ = false;
    UpdateClock();
}

// ---- Running commands.

void Simulator::EndRunningCommands() {
    // Every running mode is switched off before the clock and the marks are brought up to date.
    user_paused_ = false;
    advancing_ = false;
    fast_forward_ = false;
    rewinding_ = false;
    rewind_.clear();
    StopGif();
    UpdateClock();
    UpdatePausedMark();
    if (window_) window_->UpdateRunningCommands();
}

void Simulator::UpdateClock() {
    // The fast rate applies only while fast forward runs freely. Example: fast forward while
    // paused gives speed 1 and a held clock.
    clock_.SetSpeed(fast_forward_ && !user_paused_ && !rewinding_ ? FAST_FORWARD_SPEED : 1);
    if (advancing_) return; // the clock runs up to the frame (AdvanceFrameCommand)
    if (user_paused_ || rewinding_) {
        if (!clock_.held()) clock_.Hold();
    } else if (clock_.held() || clock_.limited()) {
        clock_.Release();
    }
}

void Simulator::TogglePauseCommand() {
    // With no program running, the command can only lift a pause; it cannot set one.
    if (!machine_.running && !user_paused_) return;
    user_paused_ = !user_paused_;
    advancing_ = false;
    UpdateClock();
    UpdatePausedMark();
    // A screen left stale by the pause or by fast forward is drawn at once.
    if (!user_paused_) ShowScreenNow();
    if (window_) window_->UpdateRunningCommands();
}

void Simulator::AdvanceFrameCommand() {
    if (!machine_.running || rewinding_) return;
    if (!user_paused_) {
        user_paused_ = true;
        UpdatePausedMark();
        if (window_) window_->UpdateRunningCommands();
    }
    // advancing_ stays true until FrameTaken clears it, so repeated presses before the frame
    // arrives are ignored.
    if (advancing_) return; // the frame asked for has not come yet
    advancing_ = true;
    clock_.SetSpeed(1);
    const uint64_t now = clock_.now();
    // The clock runs at normal speed up to the next frame boundary and stops there.
    clock_.RunUntil(now + cycles_until_frame(pacing_, static_cast<uint32_t>(now)));
}

void Simulator::SetFastForward(bool on) {
    if (on == fast_forward_) return;
    fast_forward_ = on;
    UpdateClock();
    if (!on) {
        // The last frames may not have been drawn.
        if (std::exchange(screen_behind_, false) && window_) window_->UpdateArea(lcd_rect());
    }
    if (window_) window_->UpdateRunningCommands();
}

void Simulator::SetRewinding(bool on) {
    if (on == rewinding_) return;
    // Rewinding can start only while a program runs; it can always be stopped.
    if (on && !machine_.running) return;
    // The machine goes back to states no recorded event leads to: a recording ends here.
    if (on) session_recording().Stop();
    rewinding_ = on;
    advancing_ = false;
    UpdateClock();
    if (window_) window_->UpdateRunningCommands();
}

bool Simulator::RewindStep() {
    // Returns false when the history is empty, which ends the rewind step.
    if (!rewind_.pop(rewind_state_)) return false;
    state::HostClock clock;
    std::string error;
    std::vector<std::string> notes;
    if (!state::decode_state(rewind_state_, machine_, clock, error, notes)) {
        // Only this process's own states are in the history; a refusal means the
        // program changed under it.
        rewind_.clear();
        return false;
    }
    // Keep the history while rewinding: StateLoaded would forget it.
    pacing_ =
        state::pacing_from(clock, static_cast<uint32_t>(clock_.now()), pacing_.cycles_per_second);
    program_steps_ = clock.steps;
    ShowScreenNow();
    return true;
}

void Simulator::FrameTaken() {
    const uint64_t now = clock_.now();
    // Each frame of a running program pushes its state. This is the history RewindStep pops, one
    // frame at a time.
    if (machine_.running) {
        rewind_.push(state::encode_state(machine_, CurrentClock()));
    }
    if (gif_.recording()) gif_.Frame(machine_, presentation_.surface(), now);
    // The frame a step asked for has come, so the clock goes back to its pause.
    if (advancing_) {
        advancing_ = false;
        UpdateClock();
    }
}

state::HostClock Simulator::CurrentClock() {
    return state::host_clock(pacing_, clock_.now(), program_steps_);
}

void Simulator::ShowScreenNow() {
    // Drawn whether or not the screen changed, so nothing from fast forward stays behind.
    presentation_.PresentScreen(&machine_.memory[SCREEN_MEMORY]);
    screen_behind_ = false;
    if (window_) window_->UpdateArea(lcd_rect());
}

void Simulator::StateLoaded(const state::HostClock& clock) {
    pacing_ =
        state::pacing_from(clock, static_cast<uint32_t>(clock_.now()), pacing_.cycles_per_second);
    program_steps_ = clock.steps;
    // The history is cleared, because its states lead to the machine before the load.
    rewind_.clear();
    advancing_ = false;
    UpdateClock();
    presentation_.SetPictureState(PictureState::ProgramShown);
    // The program commands follow whether the loaded state has a running program.
    set_program_commands_enabled(machine_.running);
    if (window_) window_->RequestRepaint();
    ShowScreenNow();
}

std::string Simulator::StatesFolder() const {
    // Empty with no program loaded, or with one loaded without a path. The folder depends on the
    // program's hash too, so a changed program file gets other slots.
    if (!machine_.program_loaded || program_path_.empty()) return {};
    return states_folder(machine_.files.root_folder, program_path_, state::program_hash(machine_));
}

bool Simulator::SaveSlot(int slot) {
    // Slots run from 1 to SAVE_SLOTS; anything else is refused without a message.
    if (!machine_.running || slot < 1 || slot > SAVE_SLOTS) return false;
    const std::string folder = StatesFolder();
    if (folder.empty()) return false;
    std::string error;
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        error = "cannot make " + folder + ": " + made.message();
    } else if (state::save_state_file(slot_state_path(folder, slot), machine_, CurrentClock(),
                                      error)) {
        // The screen as it stands now, whatever fast forward left undrawn.
        presentation_.PresentScreen(&machine_.memory[SCREEN_MEMORY]);
        // The PNG is built in memory and written atomically next to the state file.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        presentation_.ScreenPicture().save(&buffer, "PNG");
        // The picture only decorates the menu: a failure to write it is said on the case.
        const std::string picture = slot_picture_path(folder, slot);
        const std::string failed = util::write_file_atomically(
            picture, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
        // The saved slot becomes the last one even when its picture failed.
        last_slot_ = slot;
        Note(failed.empty() ? QStringLiteral("已存档 %1").arg(slot)
                            : QStringLiteral("已存档 %1（图片没有写完：%2）")
                                  .arg(slot)
                                  .arg(QString::fromStdString(failed)));
        return true;
    }
    dialogs_.ShowMessage(window_, QStringLiteral("无法存档！\n") + QString::fromStdString(error));
    return false;
}

bool Simulator::LoadSlot(int slot) {
    // Loading is refused while rewinding.
    if (slot < 1 || slot > SAVE_SLOTS || rewinding_) return false;
    const std::string folder = StatesFolder();
    if (folder.empty()) return false;
    // A loaded state is no recorded event: a recording ends with the machine before it.
    session_recording().Stop();
    state::HostClock clock;
    std::string error;
    std::vector<std::string> notes;
    if (!state::load_state_file(slot_state_path(folder, slot), machine_, clock, error, notes)) {
        dialogs_.ShowMessage(window_,
                             QStringLiteral("无法读档！\n") + QString::fromStdString(error));
        return false;
    }
    last_slot_ = slot;
    StateLoaded(clock);
    // Notes from the state reader are shown together in one box after a successful load.
    if (!notes.empty()) {
        QString text = QStringLiteral("读档 %1：").arg(slot);
        for (const std::string& note : notes) text += u'\n' + QString::fromStdString(note);
        dialogs_.ShowMessage(window_, text);
    }
    Note(QStringLiteral("已读档 %1").arg(slot));
    return true;
}

void Simulator::ToggleGifCommand() {
    // The same command stops a GIF under way.
    if (gif_.recording()) return StopGif();
    if (!machine_.running) return;
    const std::string folder = screenshot_folder(pictures_environment());
    const QString folder_path = QFile::decodeName(folder.c_str());
    if (folder.empty() || !QDir(folder_path).mkpath(QStringLiteral("."))) {
        Note(QStringLiteral("无法创建截图文件夹 %1").arg(folder_path));
        return;
    }
    // The GIF's timing starts from the counter and its rate per second.
    const QString path = new_picture_path(folder_path, QStringLiteral("gif"));
    QString error;
    if (!gif_.Start(path, gif_options_, clock_.now(), pacing_.cycles_per_second, error)) {
        Note(QStringLiteral("无法录制GIF %1：%2").arg(path, error));
    } else {
        // The screen as it stands is the first picture.
        gif_.Frame(machine_, presentation_.surface(), clock_.now());
        Note(QStringLiteral("正在录制GIF：%1").arg(path));
    }
    if (window_) window_->UpdateRunningCommands();
}

void Simulator::StopGif() {
    // With no GIF recording, this does nothing and the commands are not updated.
    if (!gif_.recording()) return;
    const QString path = gif_.path();
    QString error;
    if (gif_.Stop(clock_.now(), error))
        Note(QStringLiteral("GIF已保存：%1").arg(path));
    else
        Note(QStringLiteral("无法保存GIF %1：%2").arg(path, error));
    if (window_) window_->UpdateRunningCommands();
}

void Simulator::Note(const QString& text) {
    if (window_) window_->ShowNote(text);
}

// The ended screen stays; any GIF ends, and the pause marks clear.
void Simulator::show_program_ended() {
    presentation_.SetPictureState(PictureState::ProgramEnded);
    StopGif();
    user_paused_ = false;
    advancing_ = false;
    UpdateClock();
    UpdatePausedMark();
    if (window_) window_->UpdateRunningCommands();
}

void Simulator::ToggleInterlaced() {
    presentation_.ToggleInterlaced();
    if (window_) window_->UpdateOptionChecks();
    // Each toggle is written to pelliard.ini at once.
    SaveWindowSettings();
}

void Simulator::ToggleBlackAndWhite() {
    presentation_.ToggleBlackAndWhite();
    if (window_) window_->UpdateOptionChecks();
    SaveWindowSettings();
}

void Simulator::ZoomCommand(double factor) {
    // An unknown factor, or no window, is ignored and nothing is saved.
    if (!zoom_factor(factor) || !window_) return;
    window_->SetZoom(factor);
    SaveWindowSettings();
}

void Simulator::SaveWindowSettings() {
    if (!window_settings_) return;
    window_settings_->set_interlaced(presentation_.interlaced());
    window_settings_->set_black_and_white(presentation_.black_and_white());
    // The zoom is stored only while a window exists. A failed save is only reported on stderr.
    if (window_) window_settings_->set_zoom(window_->zoom());
    if (!window_settings_->save())
        std::fprintf(stderr, "pelliard: cannot write the window's settings\n");
}

void Simulator::SetDebuggerHoldsProgram(bool held) {
    debugger_holds_program_ = held;
    // The window updates its program commands to follow the debugger's hold.
    if (window_) window_->UpdateProgramCommands();
}

void Simulator::ExitCommand() {
    // The recording and the GIF end first, while the program's last state is still there.
    session_recording().Stop();
    StopGif();
    if (machine_.running) close_program(machine_);
    // The launcher's stop_requested reads this flag.
    quit_requested_ = true;
}

} // namespace orv::frontend
