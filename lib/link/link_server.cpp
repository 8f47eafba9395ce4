// The launcher's side of the link.
#include "lib/link/link_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace orv::link {

namespace {

// The payload limit for the simulator's records once it is connected. It is the same value that
// the header uses for reader_.
constexpr uint32_t kReportPayloadMax = 0x6000;
// How long a new connection has to give the key, and how many are looked at at once.
constexpr std::chrono::milliseconds kKeyTime{1000};
// Also the listen backlog. While this many candidates are open, accept_with_key stops polling the
// listener for new connections.
constexpr std::size_t kCandidatesMax = 8;

// Compares in a time that does not depend on where the texts differ.
bool same_key(const std::vector<uint8_t>& given, const std::string& key) {
    // A key of another length returns at once. Keys of equal length go through every byte, ORing
    // the XOR of each pair, so any differing byte leaves a bit set.
    if (given.size() != key.size()) return false;
    uint8_t difference = 0;
    for (std::size_t i = 0; i < key.size(); ++i)
        difference |= static_cast<uint8_t>(given[i] ^ static_cast<uint8_t>(key[i]));
    return difference == 0;
}

// Clamped at 0, so a deadline that has passed makes poll return at once instead of getting a
// negative timeout, which would mean waiting forever.
int milliseconds_until(std::chrono::steady_clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        when - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(left.count(), 0));
}

} // namespace

// Reads 32 bytes from getrandom, retrying on EINTR and going on after short reads. Any other
// failure, or a zero return, gives an empty string. Each byte becomes two lowercase hex digits,
// high nibble first, so a key has 64 characters.
std::string make_link_key() {
    uint8_t random[32];
    std::size_t got = 0;
    while (got < sizeof random) {
        const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string key;
    for (uint8_t byte : random) {
        key += kDigits[byte >> 4];
        key += kDigits[byte & 15];
    }
    return key;
}

// Closes the peer, every candidate still being looked at, then the listener.
LinkServer::~LinkServer() {
    disconnect();
    for (const Candidate& c : candidates_) ::close(c.fd);
    if (listener_ >= 0) ::close(listener_);
}

// Binds to loopback only. With port 0 the system chooses the port, and getsockname reads back the
// one that was bound. Any failure closes the socket and leaves listener_ at -1, so accept then
// returns false.
uint16_t LinkServer::listen(uint16_t port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return 0;
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, static_cast<int>(kCandidatesMax)) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        listener_ = -1;
        return 0;
    }
    return ntohs(address.sin_port);
}

bool LinkServer::accept(std::chrono::milliseconds timeout, const std::string& key) {
    if (listener_ < 0) return false;
    if (!key.empty()) return accept_with_key(timeout, key);
    pollfd wait{listener_, POLLIN, 0};
    // A timeout or a poll error returns false and leaves the current peer untouched. Only a ready
    // listener replaces it.
    if (::poll(&wait, 1, static_cast<int>(timeout.count())) <= 0) return false;
    disconnect();
    peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // A fresh reader, so no bytes from an earlier peer remain.
    reader_ = RecordReader(kReportPayloadMax);
    // If accept4 fails, the old peer is already closed, and this returns false.
    return peer_ >= 0;
}

// Erasing shifts the later candidates down one place. That is why every caller walks the indices
// from the end.
void LinkServer::refuse(std::size_t i) {
    ::close(candidates_[i].fd);
    candidates_.erase(candidates_.begin() + static_cast<std::ptrdiff_t>(i));
    ++refused_;
}

bool LinkServer::accept_with_key(std::chrono::milliseconds timeout, const std::string& key) {
    // Unlike the keyless path, the current peer is closed before anything arrives.
    disconnect();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // Only expired candidates are dropped here. Those still inside their second survive a
        // false return and are looked at again on the next call.
        for (std::size_t i = candidates_.size(); i-- > 0;)
            if (now >= candidates_[i].deadline) refuse(i);
        if (now >= deadline) return false;

        auto wake = deadline;
        std::vector<pollfd> waits;
        // When full, the listener stays in the poll set with no events. That keeps waits[i + 1]
        // matched to candidates_[i], and new connections wait in the backlog.
        const bool room = candidates_.size() < kCandidatesMax;
        waits.push_back({listener_, static_cast<short>(room ? POLLIN : 0), 0});
        for (const Candidate& c : candidates_) {
            waits.push_back({c.fd, POLLIN, 0});
            wake = std::min(wake, c.deadline);
        }
        // Wakes at the overall deadline or at the earliest candidate deadline, whichever comes
        // first.
        const int ready = ::poll(waits.data(), waits.size(), milliseconds_until(wake));
        if (ready < 0 && errno != EINTR) return false;
        // An interrupted poll and a timeout both go back to the expiry checks at the top.
        if (ready <= 0) continue;

        // Candidates first, from the last, so that an index stays valid as one goes.
        for (std::size_t i = candidates_.size(); i-- > 0;) {
            if (!(waits[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Candidate& c = candidates_[i];
            uint8_t buffer[512];
            // Reading no more than room() keeps append from marking the key reader malformed by an
            // overrun.
            const ssize_t got = ::recv(c.fd, buffer, std::min(sizeof buffer, c.reader.room()), 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                refuse(i);
                continue;
            }
            c.reader.append(buffer, static_cast<std::size_t>(got));
            const std::optional<Record> first = c.reader.next();
            // Without a complete key record the candidate keeps waiting. A header announcing more
            // than LINK_KEY_MAX bytes makes the reader malformed, and the candidate is refused.
            if (!first) {
                if (c.reader.malformed()) refuse(i);
                continue;
            }
            // Only the first record counts: any other message, or a different key, closes the
            // connection.
            if (first->message != MSG_KEY || !same_key(first->payload, key)) {
                refuse(i);
                continue;
            }
            // The simulator waits for the key's acknowledgement before it sends more,
            // so nothing else has come yet.
            peer_ = c.fd;
            reader_ = RecordReader(kReportPayloadMax);
            candidates_.erase(candidates_.begin() + static_cast<std::ptrdiff_t>(i));
            while (!candidates_.empty()) refuse(candidates_.size() - 1);
            ::close(listener_); // nobody else may connect now
            listener_ = -1;
            // The acknowledgement repeats the key record's numbers with no payload. Whether it
            // could be sent is what accept returns.
            return acknowledge(*first);
        }
        // The listener is handled after the candidates, so a connection added here first gets
        // polled in the next round.
        if (waits[0].revents & POLLIN) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            // Each new connection gets kKeyTime to send its key. Its reader's limit is
            // LINK_KEY_MAX. A failed accept4 is ignored.
            if (fd >= 0)
                candidates_.push_back({fd, std::chrono::steady_clock::now() + kKeyTime,
                                       RecordReader(static_cast<uint32_t>(LINK_KEY_MAX))});
        }
    }
}

// Returns a record already buffered before waiting, so several records from one recv come out one
// per call. Otherwise it polls for what is left of the timeout and then reads. A timeout keeps the
// link open. End of stream, a recv error or a malformed stream closes it.
std::optional<Record> LinkServer::receive(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (connected()) {
        if (std::optional<Record> record = reader_.next()) return record;
        if (reader_.malformed()) break;
        const int left = milliseconds_until(deadline);
        if (left <= 0) return std::nullopt;
        pollfd wait{peer_, POLLIN, 0};
        const int ready = ::poll(&wait, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        uint8_t buffer[8192];
        // Limited to room(), so append never overruns the reader.
        const ssize_t got = ::recv(peer_, buffer, std::min(sizeof buffer, reader_.room()), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        reader_.append(buffer, static_cast<std::size_t>(got));
    }
    disconnect();
    return std::nullopt;
}

// Loops over partial sends. MSG_NOSIGNAL turns a closed peer into an error return instead of
// SIGPIPE, and that error disconnects.
bool LinkServer::send_bytes(const std::vector<uint8_t>& bytes) {
    std::size_t written = 0;
    while (connected() && written < bytes.size()) {
        const ssize_t put =
            ::send(peer_, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            disconnect();
            return false;
        }
        written += static_cast<std::size_t>(put);
    }
    // With nothing to send this still reports whether the link is open.
    return connected();
}

// Can be called again and again: peer_ at -1 marks that there is no connection.
void LinkServer::disconnect() {
    if (peer_ >= 0) ::close(peer_);
    peer_ = -1;
}

} // namespace orv::link
