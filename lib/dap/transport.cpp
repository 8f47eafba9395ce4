// Content-Length framing over file descriptors.
#include "lib/dap/transport.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>

namespace orv::dap {

namespace {

// Header lines are short; a longer one means the input is not this protocol.
constexpr std::size_t kMaxHeaderLine = 1024;

// Loops because one write() may accept fewer bytes than asked; each pass drops what was written
// and retries the rest. EINTR is retried, and any other error returns false with the frame
// possibly half sent.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t done = ::write(fd, bytes.data(), bytes.size());
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

// Compares header names with ASCII-only case folding, so "content-length" and "CONTENT-LENGTH"
// both match "Content-Length"; strings of different lengths never match.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

} // namespace

// The pipe lets cancel() wake a reader blocked in poll(). If pipe2 fails, both ends stay -1:
// cancel() then does nothing and fill() polls the input alone.
Transport::Transport(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {
    if (::pipe2(cancel_fds_, O_CLOEXEC) != 0) cancel_fds_[0] = cancel_fds_[1] = -1;
}

Transport::~Transport() {
    for (int fd : cancel_fds_)
        if (fd >= 0) ::close(fd);
}

// The byte is never read back, so the pipe's read end stays readable from now on. The fill() that
// is waiting, and every later one, therefore returns false.
void Transport::cancel() {
    if (cancel_fds_[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t done = ::write(cancel_fds_[1], &byte, 1);
    }
}

// Blocks with no timeout until input or a cancel arrives. It appends the result of a single
// read(), so callers loop until they have enough bytes.
bool Transport::fill() {
    // Drops what has been read before appending, so the buffer holds one frame at most
    // plus what came with it.
    if (start_ != 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    char chunk[65536];
    for (;;) {
        pollfd ready[2] = {{in_fd_, POLLIN, 0}, {cancel_fds_[0], POLLIN, 0}};
        if (::poll(ready, cancel_fds_[0] >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Checked before the input, so a cancel wins even when input is also ready.
        if (ready[1].revents != 0) return false;
        const ssize_t got = ::read(in_fd_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        // A read of 0 bytes is end of input; like an error, it returns false.
        if (got <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }
}

// One header line without its CRLF (a bare LF is taken too); nullopt at the end of
// input or on a line too long to be a header.
std::optional<std::string> Transport::header_line() {
    // Scans only the unread part for '\n'. It reads more input only while no full line is
    // buffered.
    for (;;) {
        const std::size_t newline = buffer_.find('\n', start_);
        if (newline != std::string::npos) {
            std::size_t end = newline;
            // Drops a '\r' only when it sits right before the '\n', so "Content-Length: 5\r\n"
            // yields "Content-Length: 5".
            if (end > start_ && buffer_[end - 1] == '\r') --end;
            std::string line = buffer_.substr(start_, end - start_);
            start_ = newline + 1;
            if (line.size() > kMaxHeaderLine) {
                read_error_ = "a header line is too long";
                return std::nullopt;
            }
            return line;
        }
        // Stops before reading more when over 1024 unread bytes hold no newline. This keeps a
        // stream that never sends one from growing the buffer without bound.
        if (buffer_.size() - start_ > kMaxHeaderLine) {
            read_error_ = "a header line is too long";
            return std::nullopt;
        }
        if (!fill()) {
            // The end of input is clean only when nothing unread is left; a partial line left
            // behind is an error.
            if (buffer_.size() != start_) read_error_ = "the input ended inside a header";
            return std::nullopt;
        }
    }
}

// ended_ is set first so that every early return below leaves the transport ended; only a whole,
// parsed object clears it.
std::optional<Json> Transport::read() {
    if (ended_) return std::nullopt;
    ended_ = true; // until a whole message has been read
    std::optional<std::size_t> length;
    for (bool first = true;; first = false) {
        std::optional<std::string> line = header_line();
        if (!line) return std::nullopt;
        if (line->empty()) {
            // The loop's increment clears `first` even after this continue. So only the first line
            // of a block may be blank, and a second blank line ends the block with no length.
            if (first) continue; // blank lines between messages are tolerated
            break;
        }
        const std::size_t colon = line->find(':');
        if (colon == std::string::npos) {
            read_error_ = "a header line without ':'";
            return std::nullopt;
        }
        std::string_view name(line->data(), colon);
        std::string_view value(line->data() + colon + 1, line->size() - colon - 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        // Other headers are skipped. If Content-Length appears twice, the later value replaces the
        // earlier one.
        if (!equal_ignoring_case(name, "Content-Length")) continue; // e.g. Content-Type
        std::size_t n = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // Values such as "12abc", "-5" or an empty one after the trimming are rejected; from_chars
        // must consume the whole value.
        if (ec != std::errc() || end != value.data() + value.size() || value.empty()) {
            read_error_ = "a Content-Length that is not a number";
            return std::nullopt;
        }
        if (n > MAX_CONTENT) {
            read_error_ = "a Content-Length of " + std::to_string(n) + " bytes is too large";
            return std::nullopt;
        }
        length = n;
    }
    if (!length) {
        read_error_ = "a message without Content-Length";
        return std::nullopt;
    }
    // Waits until the whole body is buffered; bytes beyond it stay for the next read().
    while (buffer_.size() - start_ < *length) {
        if (!fill()) {
            read_error_ = "the input ended inside a message";
            return std::nullopt;
        }
    }
    // Parsing with exceptions off returns a discarded value on bad JSON instead of throwing.
    Json message = Json::parse(buffer_.begin() + static_cast<std::ptrdiff_t>(start_),
                               buffer_.begin() + static_cast<std::ptrdiff_t>(start_ + *length),
                               nullptr, false);
    // Consumed even when the body is rejected below; ended_ stays true in that case, so no further
    // read uses the buffer.
    start_ += *length;
    if (message.is_discarded() || !message.is_object()) {
        read_error_ = "a message that is not a JSON object";
        return std::nullopt;
    }
    ended_ = false;
    return message;
}

// Holding the lock across numbering and writing keeps "seq" order equal to the order on the wire,
// and keeps frames from different threads from interleaving.
bool Transport::write(const Json& message) {
    std::lock_guard lock(write_mutex_);
    Json numbered = message;
    numbered["seq"] = next_seq_++;
    // Text that is not UTF-8 (a program's GBK bytes) is replaced rather than refused.
    const std::string body = numbered.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The length is the byte count of the UTF-8 body, not its character count.
    const std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return write_all(out_fd_, frame);
}

} // namespace orv::dap
