// Records of the launcher link. A launcher (a debugger) and the simulator exchange the
// messages a window would be sent, each as one record: message number, wParam, lParam
// and payload length (four little-endian u32), then the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace orv::link {

// The simulator's window exists (wParam: its identifier, the process id).
inline constexpr uint32_t MSG_STARTED = 0xB000;
// From the launcher: resume after a break with wParam as the new stop mode.
inline constexpr uint32_t MSG_RESUME = 0xB001;
// The simulator has ended.
inline constexpr uint32_t MSG_ENDED = 0xB002;
// A break: wParam is the line number; it follows the data report.
inline constexpr uint32_t MSG_BREAK_LINE = 0xB003;
// The data report of a break: payload dwData, cbData, then the data area.
inline constexpr uint32_t MSG_COPY_DATA = 0x004A;
// The launcher's key, sent before anything else and only when the launcher put one in
// the simulator's environment (LINK_KEY_VARIABLE): the payload is the key's text.
inline constexpr uint32_t MSG_KEY = 0xB0C0;

// The environment variable through which a launcher hands its key to the simulator it
// starts; the environment, unlike the command line, is not readable by other users.
inline constexpr char LINK_KEY_VARIABLE[] = "ORV_LINK_KEY";
// The longest key a simulator sends; a longer one is not sent at all.
inline constexpr std::size_t LINK_KEY_MAX = 256;

inline constexpr std::size_t HEADER_BYTES = 16;
// The longest payload a launcher may send; anything longer breaks the link.
inline constexpr uint32_t LAUNCHER_PAYLOAD_MAX = 64;

struct Record {
    uint32_t message = 0;
    uint32_t wparam = 0;
    uint32_t lparam = 0;
    std::vector<uint8_t> payload;

    // The acknowledgement of this record: the same numbers, no payload.
    Record acknowledgement() const { return {message, wparam, lparam, {}}; }
    bool acknowledges(const Record& sent) const {
        return message == sent.message && wparam == sent.wparam && lparam == sent.lparam &&
               payload.empty();
    }
};

std::vector<uint8_t> encode(const Record& record);

// Collects bytes as they arrive and cuts them into records. A record whose payload is
// longer than the limit is malformed: the link must be dropped. Taking a record costs
// its own length, whatever else is buffered, and the reader holds at most capacity()
// bytes not yet taken: a caller reads no more than room() bytes at a time.
class RecordReader {
public:
    explicit RecordReader(uint32_t payload_max);
    // Appends at most room() bytes; anything beyond that is a caller's error and is
    // dropped, which makes the stream malformed.
    void append(const uint8_t* bytes, std::size_t count);
    // The next complete record, if any.
    std::optional<Record> next();
    bool malformed() const { return malformed_; }

    // Bytes appended and not yet taken as records.
    std::size_t buffered() const { return buffer_.size() - taken_; }
    // How many bytes append takes now.
    std::size_t room() const { return malformed_ ? 0 : capacity_ - buffered(); }
    // The most bytes held at once: one record of the longest payload, and at least
    // 64 KiB so that small records are read in large pieces.
    std::size_t capacity() const { return capacity_; }

private:
    uint32_t payload_max_;
    std::size_t capacity_;
    std::vector<uint8_t> buffer_;
    std::size_t taken_ = 0; // bytes at the front of buffer_ already given out as records
    bool malformed_ = false;
};

} // namespace orv::link
