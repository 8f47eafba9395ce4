// The launcher's side of the link.
#include "lib/link/link_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace orv::link {

LinkServer::~LinkServer() {
    disconnect();
    if (listener_ >= 0) ::close(listener_);
}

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
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        listener_ = -1;
        return 0;
    }
    return ntohs(address.sin_port);
}

bool LinkServer::accept(std::chrono::milliseconds timeout) {
    if (listener_ < 0) return false;
    pollfd wait{listener_, POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(timeout.count())) <= 0) return false;
    disconnect();
    peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    reader_ = RecordReader(0x6000);
    return peer_ >= 0;
}

std::optional<Record> LinkServer::receive(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (connected()) {
        if (std::optional<Record> record = reader_.next()) return record;
        if (reader_.malformed()) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd wait{peer_, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        uint8_t buffer[8192];
        const ssize_t got = ::recv(peer_, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        reader_.append(buffer, static_cast<std::size_t>(got));
    }
    disconnect();
    return std::nullopt;
}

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
    return connected();
}

void LinkServer::disconnect() {
    if (peer_ >= 0) ::close(peer_);
    peer_ = -1;
}

} // namespace orv::link
