// The bytes of a recording file: a 24-byte header (magic, version, CRC-32 and length of
// the body) and the body's fields, little-endian, in the order docs/guide/recording.md
// lists them.
#include "lib/replay/recording_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib/util/atomic_file.h"
#include "lib/util/byte_io.h"
#include "vm/memory_map.h"

namespace orv::replay {

namespace {

// A CRC-32 with a starting value of 0. It is used both for the body's checksum in the header and
// for screen_hash.
uint32_t crc32_of(std::span<const uint8_t> bytes) { return util::crc32_update(0, bytes); }

// Fields of a recording: lib/util/byte_io.h's, and blobs (a u32 length, then the bytes).
class Writer : public util::ByteWriter {
public:
    // The length is narrowed to 32 bits and written as a u32 prefix, followed by the bytes
    // themselves.
    void blob(const void* data, std::size_t size) {
        u32(static_cast<uint32_t>(size));
        append(data, size);
    }
    void blob(const std::vector<uint8_t>& v) { blob(v.data(), v.size()); }
    void blob(const std::string& s) { blob(s.data(), s.size()); }
};

class Reader : public util::ByteReader {
public:
    using ByteReader::ByteReader;
    // The u32 prefix gives the number of bytes to take. Callers check the reader's failed state
    // once per group of fields, not after each blob.
    std::vector<uint8_t> blob() {
        const auto piece = take(u32());
        return std::vector<uint8_t>(piece.begin(), piece.end());
    }
    std::string text() {
        const auto piece = take(u32());
        return std::string(piece.begin(), piece.end());
    }
};

// Field for field, this order must match read_body: a change here without the same change there
// makes every later field misread.
void write_body(Writer& w, const Recording& r) {
    w.blob(r.program_name);
    w.blob(r.program);
    w.blob(r.start_state);
    w.u32(static_cast<uint32_t>(r.files.size()));
    for (const RecordedFile& f : r.files) {
        w.u8(f.folder ? 1 : 0);
        w.blob(f.name);
        // Folders carry no byte blob, and read_body reads bytes only for type 0.
        if (!f.folder) w.blob(f.bytes);
    }
    w.u32(static_cast<uint32_t>(r.events.size()));
    for (const Event& e : r.events) {
        w.u8(static_cast<uint8_t>(e.kind));
        w.varint(e.steps_before);
        // Only Frame and Reset carry more than the kind byte and the varint step count. That is
        // why read_body can count on at least two bytes per event.
        if (e.kind == EventKind::Frame) {
            // The key count is narrowed to 16 bits. A table of 256 entries gives at most 256
            // changes per frame, which fits.
            w.u16(static_cast<uint16_t>(e.keys.size()));
            for (const KeyChange& k : e.keys) {
                w.u8(k.key);
                w.u8(k.state);
            }
            w.u32(e.screen_hash);
        } else if (e.kind == EventKind::Reset) {
            w.u32(e.random_seed);
        }
    }
    w.u32(static_cast<uint32_t>(r.answers.size()));
    for (const Answer& a : r.answers) {
        w.u8(static_cast<uint8_t>(a.kind));
        if (a.kind == AnswerKind::LocalTime) {
            // A LocalTime answer takes 10 bytes after its kind: 2 for the year, 5 single bytes, 2
            // for the millisecond and 1 for the weekday.
            w.u16(static_cast<uint16_t>(a.time.year));
            w.u8(static_cast<uint8_t>(a.time.month));
            w.u8(static_cast<uint8_t>(a.time.day));
            w.u8(static_cast<uint8_t>(a.time.hour));
            w.u8(static_cast<uint8_t>(a.time.minute));
            w.u8(static_cast<uint8_t>(a.time.second));
            w.u16(static_cast<uint16_t>(a.time.millisecond));
            w.u8(static_cast<uint8_t>(a.time.weekday));
        } else {
            w.u8(static_cast<uint8_t>(a.place));
            // A cancelled dialog stores only its place byte, with no path.
            if (a.place != ChosenPlace::Cancelled) w.blob(a.path);
        }
    }
    w.blob(r.final_state);
}

bool read_body(Reader& rd, Recording& r, std::string& error) {
    // cut sets error and returns false, so "return cut(...)" ends the read and names the part that
    // was short.
    const auto cut = [&](const char* what) {
        error = std::string("the recording is cut off in ") + what;
        return false;
    };
    r.program_name = rd.text();
    r.program = rd.blob();
    r.start_state = rd.blob();
    if (rd.failed()) return cut("the program or the start state");
    const uint32_t file_count = rd.u32();
    // Each loop also stops once the reader has failed, so a damaged count ends the loop instead of
    // running on past the data.
    for (uint32_t i = 0; i < file_count && !rd.failed(); ++i) {
        RecordedFile f;
        const uint8_t type = rd.u8();
        // Type 0 is a file and 1 a folder; any other value is rejected.
        if (type > 1) {
            error = "the recording's file entry " + std::to_string(i) + " has an unknown type";
            return false;
        }
        f.folder = type == 1;
        f.name = rd.text();
        if (!f.folder) f.bytes = rd.blob();
        r.files.push_back(std::move(f));
    }
    if (rd.failed()) return cut("the files");
    const uint32_t event_count = rd.u32();
    // Every event takes two bytes at least: a count beyond that is damage.
    if (event_count > rd.left() / 2) return cut("the events");
    r.events.reserve(event_count);
    for (uint32_t i = 0; i < event_count && !rd.failed(); ++i) {
        Event e;
        const uint8_t kind = rd.u8();
        // Only the five EventKind values, 1 to 5, are accepted; 0 and anything from 6 up are
        // rejected.
        if (kind < 1 || kind > 5) {
            error = "the recording's event " + std::to_string(i) + " has an unknown kind " +
                    std::to_string(kind);
            return false;
        }
        e.kind = static_cast<EventKind>(kind);
        e.steps_before = rd.varint();
        if (e.kind == EventKind::Frame) {
            const uint16_t changes = rd.u16();
            for (uint16_t k = 0; k < changes && !rd.failed(); ++k) {
                KeyChange c;
                c.key = rd.u8();
                c.state = rd.u8();
                e.keys.push_back(c);
            }
            e.screen_hash = rd.u32();
        } else if (e.kind == EventKind::Reset) {
            e.random_seed = rd.u32();
        }
        r.events.push_back(std::move(e));
    }
    if (rd.failed()) return cut("the events");
    const uint32_t answer_count = rd.u32();
    for (uint32_t i = 0; i < answer_count && !rd.failed(); ++i) {
        Answer a;
        const uint8_t kind = rd.u8();
        if (kind == static_cast<uint8_t>(AnswerKind::LocalTime)) {
            a.kind = AnswerKind::LocalTime;
            a.time.year = rd.u16();
            a.time.month = rd.u8();
            a.time.day = rd.u8();
            a.time.hour = rd.u8();
            a.time.minute = rd.u8();
            a.time.second = rd.u8();
            a.time.millisecond = rd.u16();
            a.time.weekday = rd.u8();
        } else if (kind == static_cast<uint8_t>(AnswerKind::ChosenFile)) {
            a.kind = AnswerKind::ChosenFile;
            const uint8_t place = rd.u8();
            if (place > 2) {
                error = "the recording's answer " + std::to_string(i) + " has an unknown place";
                return false;
            }
            a.place = static_cast<ChosenPlace>(place);
            if (a.place != ChosenPlace::Cancelled) a.path = rd.text();
        } else if (!rd.failed()) {
            error = "the recording's answer " + std::to_string(i) + " has an unknown kind " +
                    std::to_string(kind);
            return false;
        }
        r.answers.push_back(std::move(a));
    }
    if (rd.failed()) return cut("the host's answers");
    r.final_state = rd.blob();
    if (rd.failed()) return cut("the final state");
    // The final state must end the body exactly; any bytes after it are rejected.
    if (rd.left() != 0) {
        error = "the recording has " + std::to_string(rd.left()) + " bytes after its end";
        return false;
    }
    return true;
}

} // namespace

uint32_t screen_hash(const Machine& m) {
    // Hashes PIXEL_REGION_SIZE bytes of memory starting at SCREEN_MEMORY.
    return crc32_of({m.memory.data() + SCREEN_MEMORY, PIXEL_REGION_SIZE});
}

std::vector<uint8_t> encode_recording(const Recording& recording) {
    // The body is built first because the header holds its CRC and length. The header is 8 magic
    // bytes, the u32 version, the u32 CRC and the u64 length: 8+4+4+8 = 24, which is
    // RECORDING_HEADER_SIZE.
    Writer body;
    write_body(body, recording);
    Writer w;
    w.bytes.assign(std::begin(RECORDING_MAGIC), std::end(RECORDING_MAGIC));
    w.u32(RECORDING_VERSION);
    w.u32(crc32_of(body.bytes));
    w.u64(body.bytes.size());
    w.bytes.insert(w.bytes.end(), body.bytes.begin(), body.bytes.end());
    return std::move(w.bytes);
}

std::optional<Recording> decode_recording(std::span<const uint8_t> bytes, std::string& error) {
    if (bytes.size() < sizeof RECORDING_MAGIC ||
        std::memcmp(bytes.data(), RECORDING_MAGIC, sizeof RECORDING_MAGIC) != 0) {
        error = "not a Morvane session recording";
        return std::nullopt;
    }
    // Needs 16 bytes after the magic. A shorter file fails here, so the subspan at offset 24 below
    // is within bounds.
    Reader header(bytes.subspan(sizeof RECORDING_MAGIC));
    const uint32_t version = header.u32();
    const uint32_t crc = header.u32();
    const uint64_t length = header.u64();
    if (header.failed()) {
        error = "the recording is cut off in its header";
        return std::nullopt;
    }
    if (version != RECORDING_VERSION) {
        error = "the recording has version " + std::to_string(version) +
                "; this program reads version " + std::to_string(RECORDING_VERSION);
        return std::nullopt;
    }
    // The body must be exactly length bytes: a 1000-byte file passes only with length 976. Both
    // too few and too many bytes fail before the CRC is computed.
    const std::span<const uint8_t> body = bytes.subspan(RECORDING_HEADER_SIZE);
    if (body.size() < length) {
        error = "the recording is cut off: " + std::to_string(body.size()) + " of its " +
                std::to_string(length) + " bytes after the header are there";
        return std::nullopt;
    }
    if (body.size() > length) {
        error =
            "the recording has " + std::to_string(body.size() - length) + " bytes after its end";
        return std::nullopt;
    }
    if (crc32_of(body) != crc) {
        error = "the recording is damaged: its checksum does not match";
        return std::nullopt;
    }
    Recording recording;
    Reader reader(body);
    if (!read_body(reader, recording, error)) return std::nullopt;
    return recording;
}

std::string write_recording(const std::string& path, const Recording& recording) {
    const std::vector<uint8_t> bytes = encode_recording(recording);
    // Returns what write_file_atomically returns: "" on success, else the reason.
    return util::write_file_atomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<Recording> read_recording(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path + ": " + util::error_text(errno);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    // Reads in 64 KiB chunks until fread returns 0. ferror then tells a read error apart from the
    // end of the file.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    const bool read_failed = std::ferror(file) != 0;
    std::fclose(file);
    if (read_failed) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    return decode_recording(bytes, error);
}

} // namespace orv::replay
