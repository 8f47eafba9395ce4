// The machine's host in the window, and the window's commands.
#include "apps/pelliard/simulator.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include "apps/pelliard/counter.h"
#include "apps/pelliard/device_window.h"
#include "apps/pelliard/session_recording.h"
#include "apps/pelliard/settings.h"
#include "apps/pelliard/shell_dialogs.h"

namespace orv::frontend {

namespace {

// SIGINT and SIGTERM reach the event loop through this pipe.
int signal_pipe[2] = {-1, -1};
struct sigaction previous_actions[2];
constexpr int kStopSignals[2] = {SIGINT, SIGTERM};

void on_stop_signal(int) {
    const char byte = 1;
    (void)!::write(signal_pipe[1], &byte, 1);
}

// path without the extension of its last component, dot included.
QString without_extension(const QString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot <= path.lastIndexOf(u'/') + 1) return path; // no extension, or a dot file
    return path.left(dot);
}

} // namespace

Simulator::Simulator(Machine& m, ShellDialogs& dialogs) : machine_(m), dialogs_(dialogs) {
    machine_.host = this;
    previous_file_fault_listener_ =
        set_file_fault_listener([this](const Machine& machine, const FileFault& fault) {
            if (&machine != &machine_) return;
            const std::string text = describe_file_fault(fault);
            std::fprintf(stderr, "pelliard: %s\n", text.c_str());
            if (fault.at_close)
                dialogs_.ShowMessage(window_, QStringLiteral("文件没有写完！\n") +
                                                  QString::fromStdString(text));
        });
    // A signal is the Exit command: the program's files are closed and the loop ends.
    if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction action {};
        action.sa_handler = &on_stop_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        for (int i = 0; i < 2; ++i) sigaction(kStopSignals[i], &action, &previous_actions[i]);
        signal_notifier_ = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read);
        QObject::connect(signal_notifier_, &QSocketNotifier::activated, [this] {
            char bytes[16];
            while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {
            }
            ExitCommand();
        });
    }
}

Simulator::~Simulator() {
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
    if (!launcher_.connect(port, link::key_from_environment())) return;
    launcher_.on_resume = [this](int32_t stop_mode) {
        machine_.stop_mode = stop_mode;
        machine_.paused = false;
    };
    // While a report waits for its acknowledgement the window stays alive; once the
    // simulator is to end (Exit, a signal), nothing waits for the launcher any more.
    launcher_.while_waiting = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    launcher_.stop_requested = [this] { return quit_requested_; };
    launcher_notifier_ = new QSocketNotifier(launcher_.fd(), QSocketNotifier::Read);
    QObject::connect(launcher_notifier_, &QSocketNotifier::activated, [this] {
        launcher_.poll();
        if (!launcher_.connected()) launcher_notifier_->setEnabled(false);
    });
    launcher_.send(link::MSG_STARTED, static_cast<uint32_t>(::getpid()), 0);
}

void Simulator::TellLauncherEnded() {
    launcher_.send(link::MSG_ENDED, 0, 0);
    launcher_.drop();
    if (launcher_notifier_) launcher_notifier_->setEnabled(false);
}

void Simulator::report_break(Machine& m, uint32_t line) {
    launcher_.report_break(static_cast<uint32_t>(::getpid()), m, line);
    if (!launcher_.connected() && launcher_notifier_) launcher_notifier_->setEnabled(false);
}

uint64_t Simulator::time_stamp() { return read_counter(); }

void Simulator::set_program_commands_enabled(bool enabled) {
    program_commands_enabled_ = enabled;
    if (window_) window_->UpdateProgramCommands();
}

void Simulator::invalidate_window() {
    if (window_) window_->RequestRepaint();
}

void Simulator::present_screen(const Machine& m) {
    if (presentation_.PresentScreen(&m.memory[SCREEN_MEMORY]) && window_)
        window_->UpdateArea(lcd_rect());
}

LocalTime Simulator::local_time() {
    const LocalTime time = PlainHost::local_time();
    session_recording().LocalTimeAnswered(time);
    return time;
}

bool Simulator::choose_file(const std::string& initial_folder, std::string& chosen) {
    const QString file = dialogs_.ChooseMachineFile(window_, QString::fromUtf8(initial_folder));
    if (!file.isEmpty()) chosen = QFile::encodeName(file).toStdString();
    session_recording().FileChosen(!file.isEmpty(), chosen);
    return !file.isEmpty();
}

void Simulator::working_folder_changed(const std::string& folder) {
    // A folder that cannot be entered leaves the working folder as it was.
    (void)::chdir(folder.c_str());
}

bool Simulator::Load(const std::string& path, LoadOrigin origin) {
    session_recording().ProgramOpening(path);
    const LoadResult result = load_program(machine_, path);
    if (result != LoadResult::Loaded) {
        dialogs_.ShowMessage(window_, QString::fromUtf8(load_message(result, origin)));
        return false;
    }
    presentation_.SetPictureState(PictureState::ProgramShown);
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
    proposed_program_ = chosen;
    if (Load(QFile::encodeName(chosen).toStdString(), LoadOrigin::Dialog))
        proposed_program_ = without_extension(chosen);
}

bool Simulator::OpenProgram(const QString& path) {
    if (!open_allowed()) return false;
    if (!Load(QFile::encodeName(path).toStdString(), LoadOrigin::Dialog)) return false;
    QDir::setCurrent(QFileInfo(path).absolutePath());
    proposed_program_ = without_extension(QFileInfo(path).absoluteFilePath());
    return true;
}

bool Simulator::LoadProgramPath(const std::string& path) {
    return Load(path, LoadOrigin::CommandLine);
}

bool Simulator::LoadProgramForDebugger(const std::string& path, std::string& error) {
    const LoadResult result = load_program(machine_, path);
    switch (result) {
    case LoadResult::Loaded: break;
    case LoadResult::CannotOpen: error = path + ": cannot open the file"; return false;
    case LoadResult::NotValid: error = path + ": not a valid Morvane program"; return false;
    }
    presentation_.SetPictureState(PictureState::ProgramShown);
    if (window_) window_->RequestRepaint();
    return true;
}

void Simulator::ShowPausedMark(const QString& where) {
    const QRect changed = presentation_.ShowPausedMark(where);
    if (!window_ || changed.isEmpty()) return;
    window_->UpdateArea(changed);
    window_->setWindowTitle(QStringLiteral("Pelliard - paused at %1").arg(where));
}

void Simulator::HidePausedMark() {
    const QRect changed = presentation_.HidePausedMark();
    if (!window_ || changed.isEmpty()) return;
    window_->UpdateArea(changed);
    window_->setWindowTitle(QStringLiteral("Pelliard"));
}

void Simulator::ResetCommand() {
    reset_program(machine_);
    session_recording().ProgramReset();
}

void Simulator::CloseCommand() {
    session_recording().Stop();
    if (machine_.running) close_program(machine_);
    presentation_.SetPictureState(PictureState::NoProgram);
}

void Simulator::ToggleInterlaced() {
    presentation_.ToggleInterlaced();
    if (window_) window_->UpdateOptionChecks();
    SaveWindowSettings();
}

void Simulator::ToggleBlackAndWhite() {
    presentation_.ToggleBlackAndWhite();
    if (window_) window_->UpdateOptionChecks();
    SaveWindowSettings();
}

void Simulator::ZoomCommand(double factor) {
    if (!zoom_factor(factor) || !window_) return;
    window_->SetZoom(factor);
    SaveWindowSettings();
}

void Simulator::SaveWindowSettings() {
    if (!window_settings_) return;
    window_settings_->set_interlaced(presentation_.interlaced());
    window_settings_->set_black_and_white(presentation_.black_and_white());
    if (window_) window_settings_->set_zoom(window_->zoom());
    if (!window_settings_->save())
        std::fprintf(stderr, "pelliard: cannot write the window's settings\n");
}

void Simulator::SetDebuggerHoldsProgram(bool held) {
    debugger_holds_program_ = held;
    if (window_) window_->UpdateProgramCommands();
}

void Simulator::ExitCommand() {
    session_recording().Stop();
    if (machine_.running) close_program(machine_);
    quit_requested_ = true;
}

} // namespace orv::frontend
