// The simulator's debug adapter: the protocol server on the window's thread.
#include "apps/pelliard/debug_adapter.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>

#include "apps/pelliard/simulator.h"
#include "lib/dap/launch_arguments.h"
#include "lib/dap/program_debug_info.h"
#include "lib/debuginfo/debug_info.h"
#include "lib/util/numbers.h"
#include "vm/machine.h"

namespace orv::frontend {

DebugAdapter::DebugAdapter(Simulator& simulator, int in_fd, int out_fd, std::string started_in)
    : simulator_(simulator), started_in_(std::move(started_in)), transport_(in_fd, out_fd),
      server_(transport_, dap::Server::Host{
                              [this](const dap::Json& arguments, std::string& error) {
                                  return Launch(arguments, error);
                              },
                              [this] { simulator_.ExitCommand(); },
                          }) {}

DebugAdapter::~DebugAdapter() {
    // The simulator ends by itself (Exit, a signal) with the client still there: it
    // hears that the session is over.
    if (!client_gone_ && server_.launched() && !end_reported_) server_.program_ended(0);
    simulator_.SetDebuggerHoldsProgram(false);
    delete wake_notifier_;
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

void DebugAdapter::Start() {
    wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd_ < 0) {
        // Without a way to wake the window's thread, requests would wait for the next
        // event; end at once instead.
        std::perror("pelliard: --dap");
        client_gone_ = true;
        simulator_.ExitCommand();
        return;
    }
    wake_notifier_ = new QSocketNotifier(wake_fd_, QSocketNotifier::Read);
    QObject::connect(wake_notifier_, &QSocketNotifier::activated, [this] { Serve(); });
    server_.start([fd = wake_fd_] {
        const uint64_t one = 1;
        (void)!::write(fd, &one, sizeof one);
    });
}

void DebugAdapter::Serve() {
    uint64_t count = 0;
    (void)!::read(wake_fd_, &count, sizeof count);
    if (client_gone_) return;
    if (!server_.process_pending()) {
        // The client asked to end or has gone: the simulator ends as by Exit.
        client_gone_ = true;
        if (const std::string why = server_.input_error(); !why.empty())
            std::fprintf(stderr, "pelliard: the debugger's input: %s\n", why.c_str());
        wake_notifier_->setEnabled(false);
        simulator_.ExitCommand();
        return;
    }
    AfterTurn();
}

debug::Session* DebugAdapter::Launch(const dap::Json& arguments, std::string& error) {
    const auto from_start = [&](const std::string& text) {
        std::filesystem::path path(text);
        if (path.is_relative() && !started_in_.empty()) path = started_in_ / path;
        return path;
    };
    // The server launches only with a "program" that is a string and not empty.
    const std::filesystem::path program =
        from_start(dap::launch_text(arguments, "program").value_or(""));
    const std::string path = program.string();

    // The machine's files may be confined to another folder than the data folder.
    std::optional<std::string> root;
    if (const std::optional<std::string> text = dap::launch_text(arguments, "root")) {
        std::error_code folder_error;
        const std::filesystem::path folder =
            std::filesystem::canonical(from_start(*text), folder_error);
        if (folder_error || !std::filesystem::is_directory(folder, folder_error)) {
            error = dap::bad_root(*text);
            return nullptr;
        }
        root = folder.string();
        if (root->back() != '/') *root += '/';
    }
    // The seed, decimal or 0x-hex as the runner takes it.
    std::optional<uint32_t> seed;
    if (const std::optional<std::string> text = dap::launch_text(arguments, "seed")) {
        const std::optional<uint64_t> value = util::parse_number(*text, UINT32_MAX);
        if (!value) {
            error = dap::bad_seed(*text);
            return nullptr;
        }
        seed = uint32_t(*value);
    }
    // The runner's scripted input and virtual time have no meaning in the window.
    for (const char* name : {"keys", "time", "clock", "ips"})
        if (arguments.contains(name))
            server_.output(std::string("pelliard: '") + name +
                           "' is for the runner (orvrun --dap): ignored\n");

    Machine& m = simulator_.machine();
    const std::string previous_root = m.files.root_folder;
    if (root) m.files.root_folder = *root;
    if (!simulator_.LoadProgramForDebugger(path, error)) {
        m.files.root_folder = previous_root;
        return nullptr;
    }
    if (seed) m.clock.random_seed = *seed;

    std::optional<debuginfo::DebugInfo> info = dap::program_debug_info(path, server_, error);
    if (!info) {
        simulator_.CloseCommand();
        return nullptr;
    }
    session_ = std::make_unique<debug::Session>(m, std::move(*info));
    // The session's breakpoints and debug information fit this program only: no other
    // may be opened from the window while the client debugs.
    simulator_.SetDebuggerHoldsProgram(true);
    // Breakpoints come after the launch: the program waits for configurationDone.
    m.paused = true;
    holding_for_configuration_ = true;
    return session_.get();
}

void DebugAdapter::AfterTurn() {
    if (client_gone_ || !session_) return;
    Machine& m = simulator_.machine();
    if (holding_for_configuration_ && server_.configured()) {
        holding_for_configuration_ = false;
        if (!session_->stopped()) m.paused = false;
    }
    // A reset (F8) restarts the program unpaused; the session still holds it.
    if (m.running && (holding_for_configuration_ || session_->stopped())) m.paused = true;

    server_.after_run();
    if (m.running && session_->stopped())
        simulator_.ShowPausedMark(QString::fromStdString(session_->where(m.pc)));
    else
        simulator_.HidePausedMark();

    // The program ended by itself or by the Close command; on Exit the client sees the
    // simulator end.
    if (!m.running && !end_reported_ && !simulator_.quit_requested()) {
        end_reported_ = true;
        server_.program_ended(0);
    }
}

} // namespace orv::frontend
