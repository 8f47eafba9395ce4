// The simulator's connection to its launcher.
#include "lib/link/launcher_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "vm/debugger.h"
#include "vm/machine.h"

namespace orv::link {

namespace {

// How long a send still tries to put its record on the link once the host is ending.
constexpr std::chrono::milliseconds kStopGrace{100};

} // namespace

std::string key_from_environment() {
    const char* value = std::getenv(LINK_KEY_VARIABLE);
    // A value that is too long is treated as if no key were set.
    if (!value || std::strlen(value) > LINK_KEY_MAX) return {};
    return value;
}

LauncherLink::~LauncherLink() { drop(); }

bool LauncherLink::connect(uint32_t port, const std::string& key) {
    // Any earlier connection is closed first, so calling connect again replaces it.
    drop();
    // The range is checked before the cast to uint16_t, so 65536 is refused rather than wrapping
    // to 0.
    if (port == 0 || port > 65535) return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // loopback only, never another host
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    // TCP_NODELAY makes small records leave at once. Non-blocking mode makes recv and send return
    // EAGAIN, and send's loop waits with ::poll instead. Failures of either call are ignored.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    fd_ = fd;
    // A fresh reader keeps bytes from a previous connection out of this one.
    reader_ = RecordReader(LAUNCHER_PAYLOAD_MAX);
    // The key goes through send and so must be acknowledged; if it is not, the link drops and the
    // result is false.
    if (!key.empty()) send(MSG_KEY, 0, 0, std::vector<uint8_t>(key.begin(), key.end()));
    return connected();
}

void LauncherLink::drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool LauncherLink::read_available() {
    uint8_t buffer[4096];
    // Reads are capped by the reader's room: with 100 bytes of room, recv takes at most 100, even
    // though the buffer holds 4096.
    while (reader_.room() > 0) {
        const ssize_t got = ::recv(fd_, buffer, std::min(sizeof buffer, reader_.room()), 0);
        if (got > 0) {
            reader_.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        // EAGAIN means the socket is drained, which counts as success. got == 0 means the launcher
        // closed the connection and falls through to drop.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (got < 0 && errno == EINTR) continue;
        drop(); // closed by the launcher, or broken
        return false;
    }
    return true; // the rest stays in the socket, which stays readable
}

bool LauncherLink::handle_records(const Record* awaited) {
    bool acknowledged = false;
    while (connected()) {
        std::optional<Record> record = reader_.next();
        if (!record) break;
        // Only the first acknowledging record counts. A second one is not a resume, so it drops
        // the link.
        if (awaited && !acknowledged && record->acknowledges(*awaited)) {
            acknowledged = true; // what came after it is handled too
            continue;
        }
        if (record->message != MSG_RESUME) {
            drop();
            return false;
        }
        ++resumes_;
        if (on_resume) on_resume(static_cast<int32_t>(record->wparam));
    }
    // A malformed stream makes next() return nothing, and the link is then dropped here.
    if (reader_.malformed()) drop();
    // An acknowledgement still yields false if a later record dropped the link.
    return acknowledged && connected();
}

void LauncherLink::report_break(uint32_t identifier, const Machine& m, uint32_t line) {
    if (!connected()) return;
    // Layout: the report word, the size, then a copy of the data area. Both words are copied in
    // host byte order.
    std::vector<uint8_t> report(8 + DATA_AREA_SIZE);
    const uint32_t words[2] = {break_report_word(m), DATA_AREA_SIZE};
    std::memcpy(report.data(), words, sizeof words);
    std::memcpy(report.data() + 8, &m.memory[DATA_AREA], DATA_AREA_SIZE);
    send(MSG_COPY_DATA, identifier, 0, report);
    // When stopping, the data report is still attempted but the line is not.
    if (stopping()) return; // the host is ending: no break for the launcher to show
    send(MSG_BREAK_LINE, line, 0);
}

void LauncherLink::poll() {
    // During a send, its own loop does the reading, so calls from callbacks do nothing here.
    if (!connected() || sending_) return;
    if (read_available()) handle_records(nullptr);
}

bool LauncherLink::wait(std::chrono::milliseconds timeout) {
    if (!connected() || sending_) return false;
    const uint64_t before = resumes_;
    poll();
    // Returns early if a resume was already buffered or the link is gone.
    if (resumes_ != before || !connected()) return resumes_ != before;
    pollfd readable{fd_, POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(timeout.count())) > 0) poll();
    return resumes_ != before;
}

void LauncherLink::send(uint32_t message, uint32_t wparam, uint32_t lparam,
                        const std::vector<uint8_t>& payload) {
    // A send started from on_resume or while_waiting during another send is silently skipped.
    if (!connected() || sending_) return;
    sending_ = true;
    const Record sent{message, wparam, lparam, payload};
    const std::vector<uint8_t> bytes = encode(sent);
    auto deadline = std::chrono::steady_clock::now() + timeout_;

    std::size_t written = 0;
    bool acknowledged = false;
    bool ending = false;
    while (connected() && !acknowledged) {
        const auto now = std::chrono::steady_clock::now();
        if (!ending && stopping()) {
            ending = true;
            // Once stopping, at most kStopGrace remains, or less if the deadline was already
            // nearer.
            deadline = std::min(deadline, now + kStopGrace);
        }
        if (ending && written == bytes.size()) break; // sent; its answer is not awaited
        if (now >= deadline) {
            drop(); // a launcher that does not answer must not freeze the simulator
            break;
        }
        // POLLOUT is asked for only while bytes remain. POLLIN is always asked for, so resumes are
        // handled even mid-write.
        pollfd wait{fd_, static_cast<short>(POLLIN | (written < bytes.size() ? POLLOUT : 0)), 0};
        const int ready = ::poll(&wait, 1, 10);
        if (ready < 0 && errno != EINTR) {
            drop();
            break;
        }
        if (ready > 0 && (wait.revents & POLLOUT) && written < bytes.size()) {
            // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the resulting error drops the
            // link instead.
            const ssize_t put =
                ::send(fd_, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
            if (put > 0) {
                written += static_cast<std::size_t>(put);
            } else if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                drop();
                break;
            }
        }
        if (ready > 0 && (wait.revents & (POLLIN | POLLHUP | POLLERR))) {
            if (!read_available()) break;
            // The acknowledgement is awaited only after the whole record is written; before that,
            // any record other than a resume drops the link.
            acknowledged = handle_records(written == bytes.size() ? &sent : nullptr) && connected();
        }
        if (!acknowledged && connected() && while_waiting) while_waiting();
    }
    // Cleared on every exit from the loop, so later sends and polls work again.
    sending_ = false;
}

} // namespace orv::link
