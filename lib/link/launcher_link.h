// The simulator's side of the launcher link: a connection to 127.0.0.1 at the port the
// command line names. Sending is synchronous, as a window message would be: after a
// record the simulator waits for its acknowledgement, meanwhile handling resume records
// and letting its own events run. A closed or broken connection, a malformed record or
// an acknowledgement that does not come in time drops the link for good: from then on
// there is no launcher, exactly as without one.
//
// Every record that has arrived is handled before any call returns: a resume that comes
// in the same piece as an acknowledgement takes effect before the send returns, and
// nothing complete is ever left waiting in the buffer for more bytes to arrive. One read
// takes at most the reader's capacity (64 KiB), so a flood of records is handled in
// bounded pieces, each record in constant time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lib/link/link_record.h"

namespace orv {
struct Machine;
}

namespace orv::link {

// The launcher's key from the environment (LINK_KEY_VARIABLE), or "" when there is
// none or it is longer than LINK_KEY_MAX.
std::string key_from_environment();

class LauncherLink {
public:
    LauncherLink() = default;
    LauncherLink(const LauncherLink&) = delete;
    LauncherLink& operator=(const LauncherLink&) = delete;
    ~LauncherLink();

    // Connects to the launcher listening on 127.0.0.1:port; false (no launcher) when
    // the port is 0 or out of range, or nothing listens there. With a key, the key
    // record goes first and must be acknowledged like any other.
    bool connect(uint32_t port, const std::string& key = {});
    bool connected() const { return fd_ >= 0; }
    // The socket, for a host that waits for it to become readable; -1 when dropped.
    int fd() const { return fd_; }

    // Called with the new stop mode whenever a resume record arrives.
    std::function<void(int32_t stop_mode)> on_resume;
    // Called about every 10 ms while a send waits for its acknowledgement.
    std::function<void()> while_waiting;
    // True once the host is ending (a signal): from then on a send puts its record on
    // the link (for a moment at most) and waits for no acknowledgement.
    std::function<bool()> stop_requested;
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
    // Handles what has arrived and, when no resume was among it, waits up to timeout
    // for the launcher to send something and handles that. A signal ends the wait.
    // True when a resume was handled.
    bool wait(std::chrono::milliseconds timeout);
    // Closes the connection; no launcher from then on.
    void drop();

private:
    // Reads what is there, at most what the reader has room for; false when the link
    // broke (and was dropped).
    bool read_available();
    // Handles every complete record; a record that is neither a resume nor the awaited
    // acknowledgement drops the link. True when the awaited acknowledgement came.
    bool handle_records(const Record* awaited);
    bool stopping() const { return stop_requested && stop_requested(); }

    int fd_ = -1;
    RecordReader reader_{LAUNCHER_PAYLOAD_MAX};
    std::chrono::milliseconds timeout_{30'000};
    bool sending_ = false;
    uint64_t resumes_ = 0; // resume records handled so far
};

} // namespace orv::link
