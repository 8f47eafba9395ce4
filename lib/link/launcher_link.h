// The simulator's side of the launcher link: a connection to 127.0.0.1 at the port the
// command line names. Sending is synchronous, as a window message would be: after a
// record the simulator waits for its acknowledgement, meanwhile handling resume records
// and letting its own events run. A closed or broken connection, a malformed record or
// an acknowledgement that does not come in time drops the link for good: from then on
// there is no launcher, exactly as without one.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "lib/link/link_record.h"

namespace orv {
struct Machine;
}

namespace orv::link {

class LauncherLink {
public:
    LauncherLink() = default;
    LauncherLink(const LauncherLink&) = delete;
    LauncherLink& operator=(const LauncherLink&) = delete;
    ~LauncherLink();

    // Connects to the launcher listening on 127.0.0.1:port; false (no launcher) when
    // the port is 0 or out of range, or nothing listens there.
    bool connect(uint32_t port);
    bool connected() const { return fd_ >= 0; }
    // The socket, for a host that waits for it to become readable; -1 when dropped.
    int fd() const { return fd_; }

    // Called with the new stop mode whenever a resume record arrives.
    std::function<void(int32_t stop_mode)> on_resume;
    // Called about every 10 ms while a send waits for its acknowledgement.
    std::function<void()> while_waiting;
    // How long a send waits for its acknowledgement before dropping the link.
    void set_acknowledgement_timeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

    // Sends a record and waits for its acknowledgement. Nothing happens without a link.
    void send(uint32_t message, uint32_t wparam, uint32_t lparam,
              const std::vector<uint8_t>& payload = {});
    // A break: the data report (dwData, cbData, the data area as it stands) and then
    // the line, each sent as above; identifier names the simulator (its process id).
    void report_break(uint32_t identifier, const Machine& m, uint32_t line);
    // Handles whatever the launcher has sent (resume records) without waiting. A host
    // calls it when the socket is readable; during a send it does nothing.
    void poll();
    // Closes the connection; no launcher from then on.
    void drop();

private:
    // Reads what is there; false when the link broke (and was dropped).
    bool read_available();
    // Handles complete records; a record that is neither a resume nor the awaited
    // acknowledgement drops the link. True when the awaited acknowledgement came.
    bool handle_records(const Record* awaited);

    int fd_ = -1;
    RecordReader reader_{LAUNCHER_PAYLOAD_MAX};
    std::chrono::milliseconds timeout_{30'000};
    bool sending_ = false;
};

} // namespace orv::link
