// Save states: writing the machine and the host's clock as a state file, and reading
// one back after checking every byte of it.
#include "lib/state/state.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "lib/util/atomic_file.h"
#include "lib/util/byte_io.h"
#include "vm/fused.h"
#include "vm/host.h"
#include "vm/system_library.h"

namespace orv::state {

namespace {

// ---- The layout (docs/guide/save-states.md): a 32-byte header, then sections of a
// four-letter tag, a length and the bytes.

constexpr std::size_t HEADER_SIZE = 32;
// Byte offsets in the 32-byte header, in the order encode_state writes them after MAGIC: format
// version, total length, checksum, the 8-byte program hash and the image length (28 + 4 = 32).
constexpr std::size_t VERSION_AT = 8;
constexpr std::size_t LENGTH_AT = 12;
constexpr std::size_t CHECKSUM_AT = 16;
constexpr std::size_t PROGRAM_HASH_AT = 20;
constexpr std::size_t IMAGE_LENGTH_AT = 28;
// A 4-byte tag followed by a 4-byte length. The length counts only the bytes after these 8.
constexpr std::size_t SECTION_HEADER_SIZE = 8;

// Packs four letters with the first one in the lowest byte. Written as a little-endian u32, the
// letters therefore appear in the file in reading order. The array reference accepts only a
// four-letter literal plus its NUL.
constexpr uint32_t tag(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 |
           uint32_t(uint8_t(text[2])) << 16 | uint32_t(uint8_t(text[3])) << 24;
}

// read_sections requires each of these nine tags exactly once, in any order. Any other tag is
// skipped as long as its length fits.
constexpr uint32_t TAG_MEMORY = tag("MEMO");
constexpr uint32_t TAG_REGISTERS = tag("REGS");
constexpr uint32_t TAG_KEYS = tag("KEYS");
constexpr uint32_t TAG_DEBUGGER = tag("DBUG");
constexpr uint32_t TAG_DRAWING = tag("DRAW");
constexpr uint32_t TAG_TEXT = tag("TEXT");
constexpr uint32_t TAG_CLOCK = tag("CLCK");
constexpr uint32_t TAG_FILES = tag("FILE");
constexpr uint32_t TAG_HOST = tag("HOST");

// Two tables of 256 bytes: the host key state, then the previous host key state, as encode_state
// appends them and apply splits them.
constexpr std::size_t KEYS_SIZE = 512;

// The longest name kept for a file or the current folder.
constexpr std::size_t NAME_MAX_BYTES = 4096;

// Shared by check_header's refusals at different points, so a file cut anywhere inside the header
// gets the same message.
constexpr char TRUNCATED[] = "the state file is truncated";

// ---- Sections of little-endian fields (lib/util/byte_io.h).

class Writer : public util::ByteWriter {
public:
    // Starts a section; end_section fills in its length.
    std::size_t begin_section(uint32_t section_tag) {
        // The tag, then a zero placeholder for the length. The returned offset is the section's
        // first content byte.
        u32(section_tag);
        u32(0);
        return bytes.size();
    }
    // Patches the placeholder 4 bytes before start. Example: a section begun at offset 32 has its
    // tag at 32..35 and its length at 36..39, and start is 40. After 3 content bytes, the size is
    // 43 and 3 is stored at 36.
    void end_section(std::size_t start) {
        put32(start - 4, static_cast<uint32_t>(bytes.size() - start));
    }
};

// One section; reading past its end fails it.
class Reader : public util::ByteReader {
public:
    using ByteReader::ByteReader;
    // 0 or 1; anything else fails.
    bool flag() {
        // The byte is always consumed. A value above 1 marks the reader failed, so the section's
        // later complete() check refuses it.
        const uint8_t v = u8();
        if (v > 1) fail();
        return v == 1;
    }
    // A view into the section's bytes, not a copy. The file's buffer must therefore outlive
    // whatever keeps it.
    std::span<const uint8_t> bytes(std::size_t size) { return take(size); }
    // Everything read, nothing left over, nothing out of range.
    bool complete() const { return !failed() && left() == 0; }
};

// The little-endian u64 at p.
uint64_t load64(const uint8_t* p) {
    // Used only by program_hash. On a big-endian host the bytes are reversed, so the same image
    // hashes to the same value on either byte order.
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) {
        uint64_t swapped = 0;
        for (unsigned i = 0; i < 8; ++i) swapped = swapped << 8 | ((v >> (8 * i)) & 0xFF);
        v = swapped;
    }
    return v;
}

// Every header and section field is read through these, with bounds already checked by the caller.
uint32_t read32_at(std::span<const uint8_t> bytes, std::size_t at) {
    return util::le32_at(bytes, at);
}

// Low word first: the 8 bytes at `at` taken as one little-endian u64.
uint64_t read64_at(std::span<const uint8_t> bytes, std::size_t at) {
    return uint64_t(read32_at(bytes, at)) | uint64_t(read32_at(bytes, at + 4)) << 32;
}

// CRC-32 of the file with its checksum field taken as zero.
uint32_t checksum(std::span<const uint8_t> bytes) {
    static constexpr uint8_t kZeros[4] = {};
    // The bytes before the checksum field, four zero bytes in its place, then everything after it.
    // The result is the same whether or not the field is filled in. This lets encode_state
    // checksum its output and check_header checksum a finished file. Callers need at least
    // CHECKSUM_AT + 4 bytes.
    uint32_t crc = util::crc32_update(0, bytes.first(CHECKSUM_AT));
    crc = util::crc32_update(crc, kZeros);
    return util::crc32_update(crc, bytes.subspan(CHECKSUM_AT + 4));
}

// ---- What a state holds, read and checked before any of it reaches the machine.

struct SavedFile {
    // When open is false, read_files demands an empty mode and name and a zero position.
    // encode_state writes closed slots that way.
    bool open = false;
    FileAccess access;
    bool at_end = false;      // the stream's end-of-file indicator
    bool write_error = false; // the stream's error indicator
    std::string mode;
    std::string name;
    uint64_t position = 0;
};

struct Registers {
    uint32_t pc, a, b, condition, delay_count;
    uint16_t frame_base, frame_top, string_pointer;
    uint8_t stack_index, string_key, pending_key;
    bool running, paused, waiting_for_key;
};

// Fields in the order read_debugger reads them, apart from marks, which holds the 4 *
// function_mark_count bytes that follow.
struct Debugger {
    uint32_t function_id, last_break_function, function_mark_count;
    int32_t stop_mode;
    std::span<const uint8_t> marks; // function_mark_count little-endian u32
};

// Everything a state holds, taken out of the file and checked before apply touches the machine.
// The spans point into the file's bytes, so decode_state keeps those alive until apply has copied
// them.
struct Decoded {
    std::span<const uint8_t> memory;
    Registers registers{};
    std::span<const uint8_t> keys;
    Debugger debugger{};
    DrawingState drawing_settings; // target, mode and mirror only
    TextState text;
    ClockState clock;
    std::string current_folder; // below the root, "" or ending with '/'
    std::array<SavedFile, FILE_SLOT_COUNT> files{};
    HostClock host;
};

// Whether mode is a program mode string FileOpen takes (syslib/files.cpp) and access
// what it allows: "r" reads, "w" and "a" write, and "+" does both.
bool mode_allows(const std::string& mode, const FileAccess& access) {
    // Only these twelve spellings are accepted, so mode.back() and mode[0] below always exist.
    // Examples: "rb+" needs readable and writable; "a" needs writable and not readable; "r" needs
    // readable and not writable.
    static constexpr const char* kModes[] = {"r",  "rb",  "r+", "rb+", "w",  "wb",
                                             "w+", "wb+", "a",  "ab",  "a+", "ab+"};
    bool known = false;
    for (const char* name : kModes) known = known || mode == name;
    if (!known) return false;
    const bool update = mode.back() == '+';
    return access.readable == (update || mode[0] == 'r') &&
           access.writable == (update || mode[0] != 'r');
}

// A path below the root as the file state keeps it: components joined by '/', none
// empty, "." or "..", no NUL; a folder ends with '/', and "" is the root itself.
bool is_path_below_root(const std::string& path, bool folder) {
    // An empty path is the root, which is allowed only as a folder; an empty file name is refused.
    if (path.empty()) return folder;
    // A leading '/' would name a path outside the root, and a NUL would end the name early when
    // passed to C file functions.
    if (path.find('\0') != std::string::npos || path.front() == '/') return false;
    std::string_view rest(path);
    // A folder must end with '/', which is stripped before splitting. For example "a/b/" is
    // checked as "a/b". "a//" leaves "a/" and fails on its empty last piece.
    if (folder) {
        if (rest.back() != '/') return false;
        rest.remove_suffix(1);
    }
    std::size_t start = 0;
    for (;;) {
        // When no '/' remains, find returns npos and min makes the piece run to the end.
        const std::size_t end = std::min(rest.find('/', start), rest.size());
        const std::string_view piece = rest.substr(start, end - start);
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (end == rest.size()) return true;
        start = end + 1;
    }
}

// Fields are read in the order encode_state writes REGS, which differs from the struct's order.
// Any change must touch both places together.
bool read_registers(Reader& r, Registers& out) {
    out.pc = r.u32();
    out.a = r.u32();
    out.b = r.u32();
    out.condition = r.u32();
    out.delay_count = r.u32();
    out.frame_base = r.u16();
    out.frame_top = r.u16();
    out.string_pointer = r.u16();
    out.stack_index = r.u8();
    out.string_key = r.u8();
    out.pending_key = r.u8();
    out.running = r.flag();
    out.paused = r.flag();
    out.waiting_for_key = r.flag();
    r.u16(); // reserved, zero
    // The evaluation stack's slots never straddle the end of its ring.
    return r.complete() && out.stack_index % 4 == 0;
}

bool read_debugger(Reader& r, Debugger& out) {
    out.function_id = r.u32();
    // Reverses encode_state's cast, so a negative stop mode comes back unchanged.
    out.stop_mode = static_cast<int32_t>(r.u32());
    out.last_break_function = r.u32();
    out.function_mark_count = r.u32();
    // Checked before the marks are taken. This bounds the 4 * count size read here and the index
    // apply writes into m.function_marks. encode_state clamps the count to the same limit.
    if (out.function_mark_count > FUNCTION_MARKS_MAX) return false;
    out.marks = r.bytes(std::size_t{4} * out.function_mark_count);
    return r.complete();
}

bool read_drawing(Reader& r, DrawingState& out) {
    // The target is kept as its raw byte so the range check below tests the stored value. Targets
    // above DrawTarget::Graphics and modes of 16 or more refuse the section.
    const uint8_t target = r.u8();
    out.mode = r.u8();
    out.mirror = r.flag();
    out.target = static_cast<DrawTarget>(target);
    return r.complete() && target <= uint8_t(DrawTarget::Graphics) && out.mode < 16;
}

bool read_text(Reader& r, TextState& out) {
    out.small_font = r.flag();
    out.columns = r.u8();
    out.rows = r.u8();
    out.cursor_column = r.u8();
    out.cursor_row = r.u8();
    out.refresh_mask = r.u8();
    out.cursor_position = r.u16();
    // The text functions move the buffer by these sizes: only the two screens pass.
    const bool screen =
        out.small_font ? out.columns == 26 && out.rows == 6 : out.columns == 20 && out.rows == 5;
    // Only 26 columns by 6 rows with the small font, or 20 by 5 without, pass. The cursor column
    // must lie below the column count, while the row may equal the row count.
    return r.complete() && screen && out.cursor_column < out.columns && out.cursor_row <= out.rows;
}

bool read_clock(Reader& r, ClockState& out) {
    out.random_seed = r.u32();
    out.offset_seconds = static_cast<int64_t>(r.u64());
    out.offset_milliseconds = static_cast<int32_t>(r.u32());
    // Milliseconds must lie in 0..999. The seconds offset and the seed take any value.
    return r.complete() && out.offset_milliseconds >= 0 && out.offset_milliseconds <= 999;
}

bool read_files(Reader& r, std::string& current_folder,
                std::array<SavedFile, FILE_SLOT_COUNT>& files) {
    const uint16_t folder_length = r.u16();
    // The folder is checked only after the slots, once the whole section has been read.
    current_folder = r.text(folder_length);
    // The slot count must equal this build's FILE_SLOT_COUNT exactly; a state with more or fewer
    // slots is refused.
    if (r.u8() != FILE_SLOT_COUNT) return false;
    for (SavedFile& file : files) {
        file.open = r.flag();
        file.access.readable = r.flag();
        file.access.writable = r.flag();
        // Read as a raw byte so every field is consumed before the range check below.
        const uint8_t last = r.u8();
        file.at_end = r.flag();
        file.write_error = r.flag();
        const uint8_t mode_length = r.u8();
        file.mode = r.text(mode_length);
        const uint16_t name_length = r.u16();
        file.name = r.text(name_length);
        file.position = r.u64();
        if (last > uint8_t(FileDirection::Writing)) return false;
        file.access.last = static_cast<FileDirection>(last);
        // An open slot must have a mode that agrees with its access flags and a file name inside
        // the root.
        if (file.open &&
            (!mode_allows(file.mode, file.access) || !is_path_below_root(file.name, false)))
            return false;
        if (!file.open && (file.mode.size() + file.name.size() != 0 || file.position != 0))
            return false;
        // reopen_files casts the position to a signed long for fseek, so values above INT64_MAX
        // are refused here.
        if (file.position > uint64_t(INT64_MAX)) return false;
    }
    // Fails if any read above ran past the section, if bytes are left over, or if the folder is
    // not "" or a relative path ending with '/'.
    return r.complete() && is_path_below_root(current_folder, true);
}

// No range checks here: the host clock values are handed back to the caller as read.
bool read_host(Reader& r, HostClock& out) {
    out.counter = r.u64();
    out.counts_per_second = r.u32();
    out.since_frame = r.u32();
    out.since_delay_tick = r.u32();
    out.steps = r.u64();
    out.waiting_since = r.u64();
    return r.complete();
}

// The sections of a checked file into out; "" or the reason of a refusal.
std::string read_sections(std::span<const uint8_t> bytes, Decoded& out) {
    // One entry per required section. seen catches both duplicates and sections that are missing.
    struct Known {
        uint32_t tag;
        const char* name;
        bool seen = false;
    };
    Known known[] = {{TAG_MEMORY, "MEMO"},   {TAG_REGISTERS, "REGS"}, {TAG_KEYS, "KEYS"},
                     {TAG_DEBUGGER, "DBUG"}, {TAG_DRAWING, "DRAW"},   {TAG_TEXT, "TEXT"},
                     {TAG_CLOCK, "CLCK"},    {TAG_FILES, "FILE"},     {TAG_HOST, "HOST"}};
    // Sections start right after the header, which check_header has already verified in full.
    std::size_t at = HEADER_SIZE;
    while (at < bytes.size()) {
        // Here at < size, so the subtraction cannot wrap. The length is compared with what remains
        // rather than adding it to at, which could overflow.
        if (bytes.size() - at < SECTION_HEADER_SIZE)
            return "the state file is damaged (a section runs past its end)";
        const uint32_t section_tag = read32_at(bytes, at);
        const uint32_t length = read32_at(bytes, at + 4);
        at += SECTION_HEADER_SIZE;
        if (length > bytes.size() - at)
            return "the state file is damaged (a section runs past its end)";
        Reader r(bytes.subspan(at, length));
        at += length;
        Known* section = nullptr;
        for (Known& k : known)
            if (k.tag == section_tag) section = &k;
        // An unknown tag is skipped only after its length was checked, so it still has to be
        // framed correctly.
        if (!section) continue; // a section of a later build: not needed here
        if (section->seen)
            return std::string("the state file is damaged (two ") + section->name + " sections)";
        section->seen = true;
        bool good = true;
        if (section_tag == TAG_MEMORY) {
            // The memory section must be exactly MEMORY_SIZE bytes, which apply's memcpy relies
            // on.
            out.memory = r.bytes(MEMORY_SIZE);
            good = r.complete();
        } else if (section_tag == TAG_REGISTERS) {
            good = read_registers(r, out.registers);
        } else if (section_tag == TAG_KEYS) {
            out.keys = r.bytes(KEYS_SIZE);
            good = r.complete();
        } else if (section_tag == TAG_DEBUGGER) {
            good = read_debugger(r, out.debugger);
        } else if (section_tag == TAG_DRAWING) {
            good = read_drawing(r, out.drawing_settings);
        } else if (section_tag == TAG_TEXT) {
            good = read_text(r, out.text);
        } else if (section_tag == TAG_CLOCK) {
            good = read_clock(r, out.clock);
        } else if (section_tag == TAG_FILES) {
            good = read_files(r, out.current_folder, out.files);
        } else if (section_tag == TAG_HOST) {
            good = read_host(r, out.host);
        }
        if (!good) return std::string("the state file is damaged (") + section->name + " section)";
    }
    // Every required section must appear. The first missing one, in the order of the list, names
    // the refusal.
    for (const Known& k : known)
        if (!k.seen) return std::string("the state file is damaged (no ") + k.name + " section)";
    return {};
}

// The header's refusals, in the order a reader can tell them: "" when it passes.
std::string check_header(std::span<const uint8_t> bytes) {
    // Only as many magic bytes as the file has are compared. A 3-byte file that starts like the
    // magic gets "truncated", while an empty one gets "not a state file".
    const std::size_t magic_bytes = std::min(bytes.size(), sizeof MAGIC);
    if (bytes.empty() || std::memcmp(bytes.data(), MAGIC, magic_bytes) != 0)
        return "not a state file";
    if (bytes.size() < VERSION_AT + 4) return TRUNCATED;
    const uint32_t version = read32_at(bytes, VERSION_AT);
    // Checked before the rest of the header, so a file of another format version is named by its
    // version even if its header differs in size.
    if (version != FORMAT_VERSION)
        return "a state of format version " + std::to_string(version) +
               "; this build reads version " + std::to_string(FORMAT_VERSION);
    if (bytes.size() < HEADER_SIZE) return TRUNCATED;
    // The stored length must equal the file's size exactly. Shorter files are truncated, and
    // longer ones report how many extra bytes they carry.
    const uint32_t length = read32_at(bytes, LENGTH_AT);
    if (length > bytes.size()) return TRUNCATED;
    if (length < bytes.size())
        return "the state file is damaged (" + std::to_string(bytes.size() - length) +
               " bytes after its end)";
    if (length < HEADER_SIZE) return "the state file is damaged (length)";
    // The checksum is checked last, over the whole file, after its length is known to match.
    if (checksum(bytes) != read32_at(bytes, CHECKSUM_AT))
        return "the state file is damaged (checksum)";
    return {};
}

// A stream's end-of-file indicator set again after the reopening seek cleared it: a
// read at the saved position, which reaches the end if the file is as it was.
void restore_end_indicator(std::FILE* file, long position) {
    // If the byte at the saved position reads as EOF, the indicator is now set and the position
    // has not moved. If a byte was read, the file has grown, so the position is put back and the
    // indicator stays clear.
    if (std::fgetc(file) != EOF) std::fseek(file, position, SEEK_SET);
}

// The saved files reopened below the current root; notes say which could not be.
void reopen_files(Machine& m, const std::array<SavedFile, FILE_SLOT_COUNT>& files,
                  std::vector<std::string>& notes) {
    // A slot that cannot be reopened or positioned adds a note but does not fail the load. The
    // other slots are still tried.
    for (unsigned slot = 0; slot < FILE_SLOT_COUNT; ++slot) {
        const SavedFile& saved = files[slot];
        if (!saved.open) continue;
        const std::string file = "the file " + saved.name + " that the state had open ";
        // Cleared so the ENOENT test below reflects only what reopen_file left.
        errno = 0;
        if (!reopen_file(m, slot, saved.name, saved.mode)) {
            notes.push_back(file +
                            (errno == ENOENT
                                 ? std::string("no longer exists")
                                 : "cannot be opened again (" + util::error_text(errno) + ")") +
                            "; its handle is closed");
            continue;
        }
        std::FILE* stream = m.files.slots[slot];
        const long position = static_cast<long>(saved.position);
        // A reopened stream that cannot reach its saved offset is closed again rather than left at
        // the wrong place.
        if (std::fseek(stream, position, SEEK_SET) != 0) {
            const int error = errno;
            close_file_slot(m, slot);
            notes.push_back(file + "cannot be positioned at byte " +
                            std::to_string(saved.position) + " (" + util::error_text(error) +
                            "); its handle is closed");
            continue;
        }
        // The end indicator is restored only for a readable stream whose last operation was a
        // read.
        if (saved.at_end && saved.access.readable && saved.access.last == FileDirection::Reading)
            restore_end_indicator(stream, position);
        // The saved access, including the last direction, is set only once the reopen and the seek
        // have both succeeded.
        m.files.access[slot] = saved.access;
        // The stream's error indicator is not set again. The note tells the user that earlier
        // failure is no longer reported.
        if (saved.write_error)
            notes.push_back(file + "had a failed write; its handle takes writes again");
    }
}

void apply(const Decoded& d, Machine& m, std::vector<std::string>& notes) {
    // No checks happen here: read_sections has already sized and checked every field, so from this
    // point the load cannot be refused.
    std::memcpy(m.memory.data(), d.memory.data(), MEMORY_SIZE);
    const Registers& r = d.registers;
    m.pc = r.pc;
    m.a = r.a;
    m.b = r.b;
    m.stack_index = r.stack_index;
    m.frame_base = r.frame_base;
    m.frame_top = r.frame_top;
    m.condition = r.condition;
    m.string_pointer = r.string_pointer;
    m.string_key = r.string_key;
    m.running = r.running;
    m.paused = r.paused;
    m.waiting_for_key = r.waiting_for_key;
    m.pending_key = r.pending_key;
    m.delay_count = r.delay_count;
    // The first 256 key bytes are the current state and the next 256 the previous one, in
    // encode_state's order.
    std::memcpy(m.host_key_state.data(), d.keys.data(), 256);
    std::memcpy(m.previous_host_key_state.data(), d.keys.data() + 256, 256);

    m.function_id = d.debugger.function_id;
    m.stop_mode = d.debugger.stop_mode;
    m.last_break_function = d.debugger.last_break_function;
    m.function_mark_count = d.debugger.function_mark_count;
    // Each mark is a little-endian u32 at 4 * i. The count was limited to FUNCTION_MARKS_MAX when
    // read.
    for (uint32_t i = 0; i < d.debugger.function_mark_count; ++i)
        m.function_marks[i] = read32_at(d.debugger.marks, std::size_t{4} * i);

    // Only target, mode and mirror come from the state. The machine's other drawing fields keep
    // their values.
    m.drawing.target = d.drawing_settings.target;
    m.drawing.mode = d.drawing_settings.mode;
    m.drawing.mirror = d.drawing_settings.mirror;
    m.text = d.text;
    m.clock = d.clock;

    // The machine's own files are closed as the program's close would (written out);
    // then the state's are opened again.
    close_all_files(m);
    // The saved folder is relative to the root, so it is joined to this machine's root. With no
    // root set, the current folder is left as it is.
    const std::string folder = m.files.root_folder + d.current_folder;
    if (!m.files.root_folder.empty() && folder != m.files.current_folder) {
        m.files.current_folder = folder;
        if (m.host) m.host->working_folder_changed(folder);
    }
    reopen_files(m, d.files, notes);

    // The decoded code depends on the image alone, but a program load forgets it, and
    // so does a state: nothing decoded before can outlive a change of program.
    forget_decoded(m);
}

} // namespace

// The counter's low 32 bits serve as now, and the intervals use wrapping u32 subtraction. Example:
// now 5 and last_frame_tick 0xFFFFFFFE give since_frame 7.
HostClock host_clock(const Pacing& pacing, uint64_t counter, uint64_t steps) {
    HostClock clock;
    clock.counter = counter;
    clock.counts_per_second = pacing.cycles_per_second;
    const uint32_t now = static_cast<uint32_t>(counter);
    clock.since_frame = now - pacing.last_frame_tick;
    clock.since_delay_tick = now - pacing.last_delay_tick;
    clock.steps = steps;
    return clock;
}

// The inverse of host_clock: each last tick is now minus its saved interval, again wrapping.
// Example: now 100 and since_frame 30 give last_frame_tick 70.
Pacing pacing_from(const HostClock& clock, uint32_t now) {
    Pacing pacing = pacing_for_rate(clock.counts_per_second);
    pacing.last_frame_tick = now - clock.since_frame;
    pacing.last_delay_tick = now - clock.since_delay_tick;
    return pacing;
}

Pacing pacing_from(const HostClock& clock, uint32_t now, uint32_t cycles_per_second) {
    // A saved rate of zero is treated as equal to the current rate, which also avoids dividing by
    // zero in scale.
    if (clock.counts_per_second == cycles_per_second || clock.counts_per_second == 0) {
        HostClock same = clock;
        same.counts_per_second = cycles_per_second;
        return pacing_from(same, now);
    }
    // The product is taken in 64 bits so it cannot overflow before dividing. Example: 1000 counts
    // at 1,000,000 per second become 2000 at 2,000,000 per second.
    const auto scale = [&](uint32_t counts) {
        return static_cast<uint32_t>(uint64_t(counts) * cycles_per_second /
                                     clock.counts_per_second);
    };
    Pacing pacing = pacing_for_rate(cycles_per_second);
    pacing.last_frame_tick = now - scale(clock.since_frame);
    pacing.last_delay_tick = now - scale(clock.since_delay_tick);
    return pacing;
}

uint64_t program_hash(const Machine& m) {
    // FNV-1a's step on 64-bit words, in four lanes that the processor runs side by side
    // (a large image hashes in tens of microseconds), then folded byte by byte.
    constexpr uint64_t kOffset = 0xcbf29ce484222325ull;
    constexpr uint64_t kPrime = 0x100000001b3ull;
    // Capped at IMAGE_SIZE so the reads stay within the image. The capped length is also hashed at
    // the end.
    const uint32_t length = std::min<uint32_t>(m.image_length, IMAGE_SIZE);
    const uint8_t* bytes = m.image.data();
    uint64_t lanes[4] = {kOffset, kOffset, kOffset, kOffset};
    uint32_t at = 0;
    // Each 32-byte chunk gives lane k its k-th 8-byte word. Example: with length 70, chunks cover
    // bytes 0..63 and bytes 64..69 are folded one by one below.
    for (; at + 32 <= length; at += 32) {
        for (unsigned lane = 0; lane < 4; ++lane) {
            const uint64_t word = load64(bytes + at + 8 * lane);
            lanes[lane] = (lanes[lane] ^ word) * kPrime;
        }
    }
    uint64_t hash = kOffset;
    const auto fold = [&hash](uint8_t byte) { hash = (hash ^ byte) * kPrime; };
    // Each lane is folded in low byte first, then the tail bytes, then the four bytes of the
    // length, lowest first.
    for (const uint64_t lane : lanes)
        for (unsigned i = 0; i < 8; ++i) fold(uint8_t(lane >> (8 * i)));
    for (; at < length; ++at) fold(bytes[at]);
    for (unsigned i = 0; i < 4; ++i) fold(uint8_t(length >> (8 * i)));
    return hash;
}

std::vector<uint8_t> encode_state(const Machine& m, const HostClock& clock) {
    Writer w;
    // Only a capacity estimate; the writer grows the buffer if the files section is larger.
    w.bytes.reserve(HEADER_SIZE + MEMORY_SIZE + 4096 + 4 * m.function_mark_count);
    w.append(MAGIC, sizeof MAGIC);
    w.u32(FORMAT_VERSION);
    // The length must be filled in before the checksum, since the checksum covers the length
    // field.
    w.u32(0); // length, filled in at the end
    w.u32(0); // checksum, likewise
    w.u64(program_hash(m));
    w.u32(m.image_length);

    std::size_t s = w.begin_section(TAG_MEMORY);
    w.append(m.memory.data(), MEMORY_SIZE);
    w.end_section(s);

    s = w.begin_section(TAG_REGISTERS);
    w.u32(m.pc);
    w.u32(m.a);
    w.u32(m.b);
    w.u32(m.condition);
    w.u32(m.delay_count);
    w.u16(m.frame_base);
    w.u16(m.frame_top);
    w.u16(m.string_pointer);
    w.u8(m.stack_index);
    w.u8(m.string_key);
    w.u8(m.pending_key);
    w.u8(m.running);
    w.u8(m.paused);
    w.u8(m.waiting_for_key);
    w.u16(0);
    w.end_section(s);

    s = w.begin_section(TAG_KEYS);
    w.append(m.host_key_state.data(), 256);
    w.append(m.previous_host_key_state.data(), 256);
    w.end_section(s);

    s = w.begin_section(TAG_DEBUGGER);
    // Clamped to the limit read_debugger accepts, so every saved state passes that check.
    const uint32_t marks = std::min<uint32_t>(m.function_mark_count, FUNCTION_MARKS_MAX);
    w.u32(m.function_id);
    w.u32(static_cast<uint32_t>(m.stop_mode));
    w.u32(m.last_break_function);
    w.u32(marks);
    for (uint32_t i = 0; i < marks; ++i) w.u32(m.function_marks[i]);
    w.end_section(s);

    s = w.begin_section(TAG_DRAWING);
    w.u8(static_cast<uint8_t>(m.drawing.target));
    w.u8(m.drawing.mode);
    w.u8(m.drawing.mirror);
    w.end_section(s);

    s = w.begin_section(TAG_TEXT);
    w.u8(m.text.small_font);
    w.u8(m.text.columns);
    w.u8(m.text.rows);
    w.u8(m.text.cursor_column);
    w.u8(m.text.cursor_row);
    w.u8(m.text.refresh_mask);
    w.u16(m.text.cursor_position);
    w.end_section(s);

    s = w.begin_section(TAG_CLOCK);
    w.u32(m.clock.random_seed);
    w.u64(static_cast<uint64_t>(m.clock.offset_seconds));
    w.u32(static_cast<uint32_t>(m.clock.offset_milliseconds));
    w.end_section(s);

    s = w.begin_section(TAG_FILES);
    const FileState& files = m.files;
    const std::string& root = files.root_folder;
    std::string folder;
    // Only a current folder inside the root is kept, as its part after the root. Otherwise, or
    // when it is longer than NAME_MAX_BYTES, "" is saved and a load returns to the root.
    if (!root.empty() && files.current_folder.compare(0, root.size(), root) == 0)
        folder = files.current_folder.substr(root.size());
    if (folder.size() > NAME_MAX_BYTES) folder.clear();
    w.u16(static_cast<uint16_t>(folder.size()));
    w.append(folder.data(), folder.size());
    w.u8(FILE_SLOT_COUNT);
    for (unsigned slot = 0; slot < FILE_SLOT_COUNT; ++slot) {
        std::FILE* stream = files.slots[slot];
        const std::string& name = files.names[slot];
        // A slot whose name or mode would not fit the limits is saved as closed, with empty mode
        // and name and position 0, which is the form read_files demands for closed slots.
        const bool open = stream && !name.empty() && name.size() <= NAME_MAX_BYTES &&
                          files.modes[slot].size() <= 3;
        const FileAccess access = open ? files.access[slot] : FileAccess{};
        long position = 0;
        bool at_end = false, write_error = false;
        if (open) {
            // The position counts what the stream's buffer still holds; the buffer is
            // not written out here, so a save (the rewind buffer takes one every frame)
            // changes neither when the program's data reaches the file nor when a failed
            // write is reported. A load closes the machine's own files first, which
            // writes them out before they are opened again.
            position = std::ftell(stream);
            // A failed ftell is saved as position 0.
            if (position < 0) position = 0;
            at_end = std::feof(stream) != 0;
            write_error = std::ferror(stream) != 0;
        }
        w.u8(open);
        w.u8(access.readable);
        w.u8(access.writable);
        w.u8(static_cast<uint8_t>(access.last));
        w.u8(at_end);
        w.u8(write_error);
        const std::string& mode = open ? files.modes[slot] : std::string();
        w.u8(static_cast<uint8_t>(mode.size()));
        w.append(mode.data(), mode.size());
        const std::string& kept_name = open ? name : std::string();
        w.u16(static_cast<uint16_t>(kept_name.size()));
        w.append(kept_name.data(), kept_name.size());
        w.u64(static_cast<uint64_t>(position));
    }
    w.end_section(s);

    s = w.begin_section(TAG_HOST);
    w.u64(clock.counter);
    w.u32(clock.counts_per_second);
    w.u32(clock.since_frame);
    w.u32(clock.since_delay_tick);
    w.u64(clock.steps);
    w.u64(clock.waiting_since);
    w.end_section(s);

    // The length is patched first, and then the checksum over the finished bytes with its own
    // field still zero.
    w.put32(LENGTH_AT, static_cast<uint32_t>(w.bytes.size()));
    w.put32(CHECKSUM_AT, checksum(w.bytes));
    return std::move(w.bytes);
}

bool decode_state(std::span<const uint8_t> bytes, Machine& m, HostClock& clock, std::string& error,
                  std::vector<std::string>& notes) {
    // Checks run from the file alone, to the loaded program, to the sections. The machine is
    // changed only after all of them pass.
    error = check_header(bytes);
    if (!error.empty()) return false;
    if (!m.program_loaded) {
        error = "no program is loaded to take the state";
        return false;
    }
    // Both the hash and the image length must match the loaded program's; either one differing
    // refuses the state.
    if (read64_at(bytes, PROGRAM_HASH_AT) != program_hash(m) ||
        read32_at(bytes, IMAGE_LENGTH_AT) != m.image_length) {
        error = "a state of another program";
        return false;
    }
    Decoded decoded;
    error = read_sections(bytes, decoded);
    if (!error.empty()) return false;
    apply(decoded, m, notes);
    // The host clock is handed back only on success, after the machine has taken the state.
    clock = decoded.host;
    return true;
}

bool save_state_file(const std::string& path, const Machine& m, const HostClock& clock,
                     std::string& error) {
    const std::vector<uint8_t> bytes = encode_state(m, clock);
    // The error text is prefixed with the path only on failure.
    const std::string failure = util::write_file_atomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (failure.empty()) return true;
    error = path + ": " + failure;
    return false;
}

bool load_state_file(const std::string& path, Machine& m, HostClock& clock, std::string& error,
                     std::vector<std::string>& notes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": cannot open the file: " + util::error_text(errno);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[1 << 14];
    std::size_t got = 0;
    // The file is read in 16 KiB pieces until fread returns 0. ferror then tells a read error
    // apart from reaching the end.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) != 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    const bool failed = std::ferror(file) != 0;
    // errno is saved before fclose, which may change it.
    const int read_error = errno;
    std::fclose(file);
    if (failed) {
        error = path + ": cannot read the file: " + util::error_text(read_error);
        return false;
    }
    std::vector<std::string> own_notes;
    // Notes are added only by apply, which runs after every check has passed. A refused file
    // therefore leaves the caller's notes untouched.
    if (!decode_state(bytes, m, clock, error, own_notes)) {
        error = path + ": " + error;
        return false;
    }
    for (const std::string& note : own_notes) notes.push_back(path + ": " + note);
    return true;
}

} // namespace orv::state
