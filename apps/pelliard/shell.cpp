// Start-up and shut-down of the simulator.
#include "apps/pelliard/shell.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <filesystem>

#include "apps/pelliard/counter.h"
#include "apps/pelliard/debug_adapter.h"
#include "apps/pelliard/device_window.h"
#include "apps/pelliard/host_loop.h"
#include "apps/pelliard/program_watcher.h"
#include "apps/pelliard/session_recording.h"
#include "apps/pelliard/shell_dialogs.h"
#include "apps/pelliard/simulator.h"
#include "vm/machine.h"

namespace orv::frontend {

// /proc/self/exe links to the running executable on Linux. When it cannot be read, the current
// folder is used instead.
std::string executable_folder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    std::string folder =
        error ? std::filesystem::current_path().string() : exe.parent_path().string();
    // The trailing '/' lets callers append file names directly.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

Shell::Shell(Machine& m, ShellDialogs& dialogs) : machine_(m), dialogs_(dialogs) {}

// Each of these objects is built with a reference to the simulator, so all are released before it.
// The explicit resets keep this order whatever order the members are declared in.
Shell::~Shell() {
    watcher_.reset();
    replay_.reset();
    debug_adapter_.reset();
    loop_.reset();
    window_.reset();
    simulator_.reset();
}

int Shell::StartUp(const CommandLine& line, const std::string& executable_folder) {
    return StartUp(line, choose_data_folders(executable_folder, process_environment()));
}

int Shell::StartUp(const CommandLine& line, const DataFolders& folders) {
    machine_.stop_mode = line.stop_mode;
    machine_.last_break_function = 0;
    machine_.function_mark_count = 0;

    // The font is checked first, so a missing font file ends start-up before any folder is made or
    // any window is shown.
    if (!load_font_file(fonts_, folders.font_folder + FONT_FILE_NAME)) {
        std::fprintf(stderr, "pelliard: cannot read the font file %s%s\n",
                     folders.font_folder.c_str(), FONT_FILE_NAME);
        dialogs_.ShowMessage(nullptr, QStringLiteral("无法打字体文件mrvsim.dat!"));
        return START_UP_FAILED;
    }
    // fonts_ is owned by the Shell; the machine only points at it.
    machine_.fonts = &fonts_;

    std::string error;
    if (!prepare_root_folder(folders, error)) {
        std::fprintf(stderr, "pelliard: %s\n", error.c_str());
        dialogs_.ShowMessage(nullptr, QStringLiteral("无法创建数据文件夹！\n") +
                                          QString::fromStdString(error));
        return START_UP_FAILED;
    }
    const std::string& root_folder = folders.root_folder;
    machine_.files.root_folder = root_folder;
    machine_.files.current_folder = root_folder;

    // A relative program path means the folder the simulator was started in, not the
    // working folder that the settings are about to set.
    // "/R" with nothing after it names no program: a desktop entry's "/R %f" gives
    // that when it is started without a file.
    std::optional<std::string> program = line.program;
    if (program && program->empty()) program.reset();
    std::error_code cwd_error;
    const std::filesystem::path started_in = std::filesystem::current_path(cwd_error);
    // When the current folder cannot be read, the path stays relative and is resolved later
    // against whatever folder the settings select.
    if (program && program->front() != '/' && !cwd_error)
        program = (started_in / *program).string();
    if (!cwd_error) started_in_ = started_in.string();

    const QString root = QFile::decodeName(root_folder.c_str());
    // The SimulatorSettings constructor creates an empty orvo.ini here when there is none.
    settings_.emplace(root + QStringLiteral("orvo.ini"));
    // A folder that cannot be entered is passed over.
    QDir::setCurrent(settings_->directory().value_or(root));

    // A 0 rate (absent or unusable) is measured once and saved, so later starts skip the
    // measurement. A failed save is ignored.
    uint32_t frequency = settings_->frequency();
    if (frequency == 0) {
        frequency = MeasureFrequency();
        settings_->set_frequency(frequency);
        settings_->save();
    }

    machine_.running = false;
    // The simulator comes before the window, because the window is built on it.
    simulator_ = std::make_unique<Simulator>(machine_, dialogs_);
    simulator_->set_pacing(make_pacing(frequency));
    window_ = std::make_unique<DeviceWindow>(*simulator_);
    // The display options and the zoom as the last run left them.
    window_settings_.emplace(root + QStringLiteral("pelliard.ini"));
    // The options go into the presentation before UpdateOptionChecks, so the menu checks match the
    // display as it starts.
    simulator_->presentation().SetInterlaced(window_settings_->interlaced());
    simulator_->presentation().SetBlackAndWhite(window_settings_->black_and_white());
    window_->UpdateOptionChecks();
    window_->SetZoom(window_settings_->zoom());
    // The pointer is into the Shell's own optional, which lives as long as the Shell.
    simulator_->KeepWindowSettings(&*window_settings_);
    simulator_->ConnectLauncher(line.launcher_port);
    window_->Centre();
    window_->show();
    machine_.paused = true;
    loop_ = std::make_unique<HostLoop>(*simulator_);

    // The named program is loaded before the recording starts, because the recording is of the
    // running program.
    if (program && !simulator_->LoadProgramPath(*program)) return START_UP_FAILED;
    if (!line.record.empty()) {
        const std::string error = session_recording().Start(*simulator_, *program, line.record);
        if (!error.empty()) {
            std::fprintf(stderr, "pelliard: --record: %s\n", error.c_str());
            return START_UP_FAILED;
        }
    }
    if (!line.replay.empty()) {
        replay_ = std::make_unique<WindowReplay>(*simulator_);
        std::string error;
        if (!replay_->Start(line.replay, error)) {
            std::fprintf(stderr, "pelliard: %s: %s\n", line.replay.c_str(), error.c_str());
            return START_UP_FAILED;
        }
    }
    // The watcher needs both a program and --watch.
    if (program && line.watch)
        watcher_ =
            std::make_unique<ProgramWatcher>(*simulator_, QFile::decodeName(program->c_str()));
    return 0;
}

void Shell::ServeDebugAdapter(int in_fd, int out_fd) {
    debug_adapter_ = std::make_unique<DebugAdapter>(*simulator_, in_fd, out_fd, started_in_);
    // From here on, the host loop calls the adapter after each of its turns.
    loop_->SetAfterTurn([adapter = debug_adapter_.get()] { adapter->AfterTurn(); });
    debug_adapter_->Start();
}

int Shell::Run() {
    // Run blocks until the loop ends; the working folder is then saved.
    loop_->Run();
    ShutDown();
    return 0;
}

void Shell::ShutDown() {
    // settings_ is empty when StartUp stopped before reaching orvo.ini; nothing is saved then.
    if (!settings_) return;
    // The working folder at exit becomes Directory, which the next StartUp enters.
    settings_->set_directory(QDir::currentPath());
    settings_->save();
    if (simulator_) simulator_->TellLauncherEnded();
}

} // namespace orv::frontend
