// pelliard --dap: the simulator as a debug adapter. The protocol server reads requests
// on a thread of its own; each message it queues wakes the window's thread through an
// eventfd, and the requests are handled there, between host turns, where the machine
// runs. A launch request opens its program in the window with the debug session
// attached; the program is held until the client's configuration is done. While the
// session holds the program the case shows the paused mark. The program's end (by
// itself, by the Close command, or as the simulator ends with the client still there)
// is reported to the client. From the launch on, the window opens no other program
// (the Open item is greyed, a dropped file refused): the session's breakpoints and debug
// information belong to the launched program until the client disconnects, which ends
// the simulator.
#pragma once

#include <memory>
#include <string>

#include "lib/dap/server.h"
#include "lib/debug/session.h"

class QSocketNotifier;

namespace orv::frontend {

class Simulator;

class DebugAdapter {
public:
    // Serves on in_fd and out_fd; a relative program path in a launch request is taken
    // from started_in (the folder the simulator was started in).
    DebugAdapter(Simulator& simulator, int in_fd, int out_fd, std::string started_in);
    ~DebugAdapter();
    DebugAdapter(const DebugAdapter&) = delete;
    DebugAdapter& operator=(const DebugAdapter&) = delete;

    // Starts reading requests.
    void Start();
    // After every host turn: keeps the program held while it should be, reports a new
    // stop or the program's end, and shows or hides the paused mark.
    void AfterTurn();

    dap::Server& server() { return server_; }
    // The session of the launched program, or nullptr before the launch.
    debug::Session* session() { return session_.get(); }

private:
    // Handles the queued requests (the wake notifier's slot).
    void Serve();
    // "program" (a relative path from started_in), "stopOnEntry" (the server's), "root"
    // (the folder the machine's files are confined to instead of the data folder) and
    // "seed" (the random seed once the program has started).
    debug::Session* Launch(const dap::Json& arguments, std::string& error);

    Simulator& simulator_;
    std::string started_in_;
    dap::Transport transport_;
    std::unique_ptr<debug::Session> session_;
    dap::Server server_; // after the session: it goes first
    int wake_fd_ = -1;
    QSocketNotifier* wake_notifier_ = nullptr;
    bool holding_for_configuration_ = false;
    bool client_gone_ = false;
    bool end_reported_ = false;
};

} // namespace orv::frontend
