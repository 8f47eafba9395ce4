// The Debug Adapter Protocol's wire format: JSON messages, each after a header block
// ("Content-Length: N" and a blank line, CRLF-terminated), on a pair of file
// descriptors (standard input and output for a debug adapter started by an editor).
#pragma once

#include <cstddef>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace orv::dap {

using Json = nlohmann::json;

// Content-Length framed messages on two file descriptors.
class Transport {
public:
    // A frame larger than this is refused (the reader stops): no client sends one, and a
    // broken header must not make the reader allocate without bound.
    static constexpr std::size_t MAX_CONTENT = std::size_t{64} << 20;

    Transport(int in_fd, int out_fd);
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Blocking; nullopt at end of input, on a broken frame or on text that is not a
    // JSON object. After nullopt, every further read returns nullopt.
    std::optional<Json> read();
    // Thread-safe; sets "seq" to the next number. False when the output is gone.
    bool write(const Json& message);

    // From any thread: a read that waits for input, or the next one, returns nullopt
    // (with no read_error), so a thread that reads can be joined. The descriptors stay
    // open.
    void cancel();

    // Bytes have been read past the last message: the next read may need no input.
    bool has_buffered() const { return start_ < buffer_.size(); }

    // Why the last read returned nullopt: "" at a clean end of input.
    const std::string& read_error() const { return read_error_; }

private:
    bool fill(); // reads more bytes into buffer_; false at the end or an error
    std::optional<std::string> header_line();

    int in_fd_, out_fd_;
    int cancel_fds_[2] = {-1, -1}; // a pipe: cancel() writes, fill() polls its read end
    std::string buffer_;
    std::size_t start_ = 0; // unread bytes begin here
    bool ended_ = false;
    std::string read_error_;

    std::mutex write_mutex_;
    long long next_seq_ = 1;
};

} // namespace orv::dap
