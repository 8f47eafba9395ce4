// The launcher's side of the link: it listens on a loopback port, takes the
// simulator's connection, receives its records and answers them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/link/link_record.h"

namespace orv::link {

// A fresh random key (64 hexadecimal digits) for a launcher to hand to the simulator
// it starts; "" when the system gives no random bytes.
std::string make_link_key();

class LinkServer {
public:
    LinkServer() = default;
    LinkServer(const LinkServer&) = delete;
    LinkServer& operator=(const LinkServer&) = delete;
    ~LinkServer();

    // Listens on 127.0.0.1 at a free port (or the one given); returns the port, or 0.
    uint16_t listen(uint16_t port = 0);
    // Waits up to timeout for the simulator to connect. Without a key the first
    // connection is taken. With one, a connection counts only when its first record is
    // the key record with exactly that key (which is acknowledged); any other is closed
    // (see refused()) and the wait goes on. Several connections are looked at side by
    // side, each for at most a second, so one that says nothing holds up no other; a
    // connection still being looked at when the wait ends is looked at again by the
    // next call. Once the right one is taken the port is closed: nobody else can
    // connect.
    bool accept(std::chrono::milliseconds timeout, const std::string& key = {});
    bool connected() const { return peer_ >= 0; }
    // Connections closed by accept because they did not give the key.
    unsigned refused() const { return refused_; }

    // The next record from the simulator; nothing on a timeout or a closed link.
    std::optional<Record> receive(std::chrono::milliseconds timeout);
    // Sends raw bytes or a record; false when the link is closed.
    bool send_bytes(const std::vector<uint8_t>& bytes);
    bool send(const Record& record) { return send_bytes(encode(record)); }
    bool acknowledge(const Record& record) { return send(record.acknowledgement()); }
    bool resume(int32_t stop_mode) {
        return send({MSG_RESUME, static_cast<uint32_t>(stop_mode), 0, {}});
    }
    // Closes the connection to the simulator (the listening socket stays).
    void disconnect();

private:
    // A connection that has not given the key yet.
    struct Candidate {
        int fd;
        std::chrono::steady_clock::time_point deadline;
        RecordReader reader;
    };

    bool accept_with_key(std::chrono::milliseconds timeout, const std::string& key);
    void refuse(std::size_t candidate);

    int listener_ = -1;
    int peer_ = -1;
    unsigned refused_ = 0;
    std::vector<Candidate> candidates_;
    // The simulator's reports are large: the data area and a little more.
    RecordReader reader_{0x6000};
};

} // namespace orv::link
