// File functions: three slots of host file streams behind the handles 0x80-0x82,
// opened with the program's mode strings on names confined to the root folder, and
// the current folder that relative names resolve against.
//
// What a call writes stays in the stream's buffer until the next call on that handle
// (or a close), which writes it out first; when that fails, the call fails with its
// failure value, the fault goes to the host program's listener, and the handle takes no
// more writes until it is rewound or closed. A stream that writes has a buffer that
// holds a whole call's data, so that a call's result never counts bytes that a write of
// its own lost: what the program is told was written reaches the file, or the next
// call on the handle says that it did not.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "syslib/file_faults.h"
#include "syslib/machine_paths.h"
#include "syslib/system_functions.h"
#include "vm/file_state.h"
#include "vm/host.h"
#include "vm/machine.h"

namespace orv {

namespace {

constexpr uint32_t FAILED = 0xFFFFFFFFu; // -1: the position-style functions' failure
constexpr uint8_t FIRST_HANDLE = 0x80;
// The buffer of a stream that writes: more than FileWrite moves in one call (0xFFFF).
constexpr std::size_t WRITE_BUFFER_BYTES = 0x10000;

// The buffers given to writing streams, by the stream's address, freed once their
// stream is closed.
class WriteBuffers {
public:
    char* add(std::FILE* file) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& buffer = buffers_[reinterpret_cast<std::uintptr_t>(file)];
        buffer = std::make_unique<char[]>(WRITE_BUFFER_BYTES);
        return buffer.get();
    }
    void remove(std::uintptr_t closed_file) {
        std::lock_guard<std::mutex> lock(mutex_);
        buffers_.erase(closed_file);
    }

private:
    std::mutex mutex_;
    std::map<std::uintptr_t, std::unique_ptr<char[]>> buffers_;
};

WriteBuffers& write_buffers() {
    // Never destroyed: the C library writes out the streams still open at the process's
    // exit after every static object is gone, and their buffers must outlive them.
    static WriteBuffers* const buffers = new WriteBuffers;
    return *buffers;
}

// The host path of an open stream, for a fault's report; "" when it cannot be named.
std::string path_of(std::FILE* file) {
    const int fd = fileno(file);
    if (fd < 0) return {};
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = readlink(link, path, sizeof path);
    return length > 0 && std::size_t(length) < sizeof path ? std::string(path, std::size_t(length))
                                                           : std::string();
}

void report_fault(const Machine& m, unsigned slot, int error, bool at_close, std::string path) {
    FileFault fault;
    fault.handle = static_cast<uint8_t>(FIRST_HANDLE + slot);
    fault.at_close = at_close;
    fault.error = error;
    fault.path = std::move(path);
    report_file_fault(m, fault);
}

struct OpenMode {
    std::string_view program;
    const char* host; // for fdopen, agreeing with flags
    int flags;        // for open; a "w" file is truncated only once it is known regular
    bool truncate;
};

constexpr int READ = O_RDONLY;
constexpr int UPDATE = O_RDWR;
constexpr int WRITE_NEW = O_WRONLY | O_CREAT;
constexpr int UPDATE_NEW = O_RDWR | O_CREAT;
constexpr int APPEND = O_WRONLY | O_CREAT | O_APPEND;
constexpr int UPDATE_APPEND = O_RDWR | O_CREAT | O_APPEND;

// Files are always opened in binary: no translation of line ends.
constexpr OpenMode kModes[] = {
    {"r", "rb", READ, false},
    {"rb", "rb", READ, false},
    {"r+", "rb+", UPDATE, false},
    {"rb+", "rb+", UPDATE, false},
    {"w", "wb", WRITE_NEW, true},
    {"wb", "wb", WRITE_NEW, true},
    {"w+", "wb+", UPDATE_NEW, true},
    {"wb+", "wb+", UPDATE_NEW, true},
    {"a", "ab", APPEND, false},
    {"ab", "ab", APPEND, false},
    {"a+", "ab+", UPDATE_APPEND, false},
    {"ab+", "ab+", UPDATE_APPEND, false},
};

const OpenMode* open_mode(std::string_view program_mode) {
    for (const OpenMode& mode : kModes)
        if (mode.program == program_mode) return &mode;
    return nullptr;
}

// The slot a handle argument names when its stream is open, or FILE_SLOT_COUNT. Only
// the low 8 bits count; 0x83 passes the range test but its slot never opens.
unsigned slot_of(const Machine& m, uint32_t handle) {
    const uint8_t low = static_cast<uint8_t>(handle);
    if (low < FIRST_HANDLE || low > FIRST_HANDLE + 3) return FILE_SLOT_COUNT;
    const unsigned slot = low & 3u;
    return slot < FILE_SLOT_COUNT && m.files.slots[slot] ? slot : FILE_SLOT_COUNT;
}

// Writes out what the last call on the slot left in its stream's buffer. False, after
// reporting the fault, when that write failed: the call that comes now fails with it.
bool settle(Machine& m, unsigned slot) {
    if (m.files.access[slot].last != FileDirection::Writing) return true;
    std::FILE* file = m.files.slots[slot];
    errno = 0;
    if (std::fflush(file) == 0) return true;
    report_fault(m, slot, errno, false, path_of(file));
    return false;
}

// The slot a handle names with its stream settled, or FILE_SLOT_COUNT when there is
// none or the settling failed.
unsigned settled_slot(Machine& m, uint32_t handle) {
    const unsigned slot = slot_of(m, handle);
    return slot < FILE_SLOT_COUNT && settle(m, slot) ? slot : FILE_SLOT_COUNT;
}

// The open stream a handle names, ready to move data in one direction; nullptr when
// there is none, its mode does not allow that direction (then the stream is not
// touched at all), or the seek that a change of direction needs fails. The seek to
// where the stream already is writes out pending data before a read and drops read
// data before a write; without it the C library loses what was written (a large
// read resets the write buffer) or writes where the read buffer ends.
std::FILE* stream_for(Machine& m, uint32_t handle, FileDirection direction) {
    const unsigned slot = slot_of(m, handle);
    if (slot == FILE_SLOT_COUNT) return nullptr;
    FileAccess& access = m.files.access[slot];
    std::FILE* file = m.files.slots[slot];
    if (!(direction == FileDirection::Reading ? access.readable : access.writable)) return nullptr;
    if (access.last != direction && access.last != FileDirection::None &&
        std::fseek(file, 0, SEEK_CUR) != 0)
        return nullptr;
    access.last = direction;
    return file;
}

// A regular file that can be read. Opened without blocking, so that a pipe cannot
// hold the program up.
bool is_readable_regular_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    return regular;
}

// Opens a machine file below the root without following any link (open_machine_path),
// and only a regular file: a folder, a device or a pipe is refused before anything is
// read, written or truncated; O_NONBLOCK keeps a pipe from blocking the open.
std::FILE* open_machine_file(const FileState& files, const std::string& path,
                             const OpenMode& mode) {
    // Looked at first without opening it (O_PATH): even opening a device can act on it.
    struct stat info {};
    const int probe = open_machine_path(files, path, O_PATH, 0);
    if (probe < 0 && errno != ENOENT) return nullptr;
    if (probe >= 0) {
        const bool regular = fstat(probe, &info) == 0 && S_ISREG(info.st_mode);
        close(probe);
        if (!regular) return nullptr;
    }
    const int fd = open_machine_path(files, path, mode.flags | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) return nullptr;
    const int status = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || status < 0 ||
        fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 || (mode.truncate && ftruncate(fd, 0) != 0)) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, mode.host);
    if (!file) {
        close(fd);
        return nullptr;
    }
    if ((mode.flags & O_ACCMODE) != O_RDONLY)
        setvbuf(file, write_buffers().add(file), _IOFBF, WRITE_BUFFER_BYTES);
    return file;
}

// Puts a stream just opened into a free slot, with what its mode allows and the file
// it was opened on.
void take_slot(Machine& m, unsigned slot, std::FILE* file, const OpenMode& mode, std::string name) {
    m.files.slots[slot] = file;
    const int access = mode.flags & O_ACCMODE;
    m.files.access[slot] = {access != O_WRONLY, access != O_RDONLY, FileDirection::None};
    m.files.names[slot] = std::move(name);
    m.files.modes[slot] = std::string(mode.program);
}

// Closes a slot's stream, writing out what its buffer holds; a write or close that
// fails is reported.
void close_slot(Machine& m, unsigned slot) {
    std::FILE* file = m.files.slots[slot];
    std::string path = path_of(file); // while the stream is open
    errno = 0;
    const bool flushed =
        m.files.access[slot].last != FileDirection::Writing || std::fflush(file) == 0;
    const int flush_error = errno;
    const auto address = reinterpret_cast<std::uintptr_t>(file);
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    const int close_error = errno;
    write_buffers().remove(address);
    m.files.slots[slot] = nullptr;
    m.files.access[slot] = {};
    m.files.names[slot].clear();
    m.files.modes[slot].clear();
    ++m.files.closes;
    if (!flushed || !closed) report_fault(m, slot, flushed ? close_error : flush_error, true, path);
}

// The stream of a handle ready to take a write, or nullptr: none, not for writing, the
// last call's data failed to reach the file now, or a write failed before (the error
// indicator, cleared by a rewind).
std::FILE* stream_to_write(Machine& m, uint32_t handle) {
    if (settled_slot(m, handle) == FILE_SLOT_COUNT) return nullptr;
    std::FILE* file = stream_for(m, handle, FileDirection::Writing);
    return file && !std::ferror(file) ? file : nullptr;
}

void push_value(Machine& m, uint32_t value) {
    m.a = value;
    push_a(m);
}

// Moves count bytes between the stream and machine memory from address on; the
// block wraps past 0xFFFF. Returns the number of bytes moved.
template <typename Transfer>
uint32_t transfer_block(Machine& m, uint16_t address, uint32_t count, Transfer transfer) {
    uint32_t done = 0;
    while (done < count) {
        const uint16_t at = static_cast<uint16_t>(address + done);
        const uint32_t run = std::min<uint32_t>(count - done, MEMORY_SIZE - at);
        const std::size_t moved = transfer(m.memory.data() + at, run);
        done += static_cast<uint32_t>(moved);
        if (moved < run) break;
    }
    return done;
}

} // namespace

void FileOpen(Machine& m) {
    const uint16_t mode_address = static_cast<uint16_t>(pop(m));
    const uint16_t name_address = static_cast<uint16_t>(pop(m));
    m.a = 0;

    const std::optional<std::string> mode_text = read_machine_string(m, mode_address, 3);
    const OpenMode* mode = mode_text ? open_mode(*mode_text) : nullptr;
    if (!mode) return push_a(m);

    const std::optional<std::string> name = read_machine_string(m, name_address, MACHINE_NAME_MAX);
    const std::optional<std::string> path =
        name ? ResolveMachinePath(m.files, *name, PathKind::File) : std::nullopt;

    unsigned slot = 0;
    while (slot < FILE_SLOT_COUNT && m.files.slots[slot]) ++slot;
    if (slot == FILE_SLOT_COUNT || !path) return push_a(m);

    std::FILE* file = open_machine_file(m.files, *path, *mode);
    if (!file) return push_a(m);
    // ResolveMachinePath keeps every file below the root: the path begins with it.
    const std::size_t root_length = std::min(m.files.root_folder.size(), path->size());
    take_slot(m, slot, file, *mode, path->substr(root_length));
    push_value(m, FIRST_HANDLE + slot);
}

bool reopen_file(Machine& m, unsigned slot, const std::string& name, const std::string& mode) {
    const OpenMode* program_mode = open_mode(mode);
    if (!program_mode) {
        errno = EINVAL;
        return false;
    }
    if (slot >= FILE_SLOT_COUNT || m.files.slots[slot] || !is_plain_relative_path(name) ||
        m.files.root_folder.empty()) {
        errno = EACCES;
        return false;
    }
    OpenMode again = *program_mode;
    again.flags &= ~O_CREAT;
    again.truncate = false;
    std::FILE* file = open_machine_file(m.files, m.files.root_folder + name, again);
    if (!file) return false;
    take_slot(m, slot, file, *program_mode, name);
    return true;
}

void FileClose(Machine& m) {
    const unsigned slot = slot_of(m, pop(m));
    if (slot != FILE_SLOT_COUNT) close_slot(m, slot);
}

void close_file_slot(Machine& m, unsigned slot) {
    if (slot < FILE_SLOT_COUNT && m.files.slots[slot]) close_slot(m, slot);
}

void close_all_files(Machine& m) {
    for (unsigned slot = 0; slot < FILE_SLOT_COUNT; ++slot)
        if (m.files.slots[slot]) close_slot(m, slot);
}

void FileRead(Machine& m) {
    const uint32_t handle = pop(m);
    const uint32_t count = pop(m) & 0xFFFFu;
    pop(m); // the record size is not used: count alone gives the bytes
    const uint16_t buffer = static_cast<uint16_t>(pop(m));
    if (settled_slot(m, handle) == FILE_SLOT_COUNT) return push_value(m, 0);
    std::FILE* file = stream_for(m, handle, FileDirection::Reading);
    if (!file) return push_value(m, 0);
    push_value(m, transfer_block(m, buffer, count, [file](uint8_t* at, uint32_t n) {
                   return std::fread(at, 1, n, file);
               }));
}

void FileWrite(Machine& m) {
    const uint32_t handle = pop(m);
    const uint32_t count = pop(m) & 0xFFFFu;
    pop(m);
    const uint16_t buffer = static_cast<uint16_t>(pop(m));
    std::FILE* file = stream_to_write(m, handle);
    if (!file) return push_value(m, 0);
    errno = 0;
    const uint32_t done = transfer_block(
        m, buffer, count, [file](uint8_t* at, uint32_t n) { return std::fwrite(at, 1, n, file); });
    // The buffer holds the whole call; only a stream whose reading left it partly
    // filled writes some of it now.
    if (std::ferror(file)) report_fault(m, slot_of(m, handle), errno, false, path_of(file));
    push_value(m, done);
}

void FileSeek(Machine& m) {
    const uint8_t origin = static_cast<uint8_t>(pop(m));
    const int32_t offset = static_cast<int32_t>(pop(m));
    const unsigned slot = settled_slot(m, pop(m));
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (slot == FILE_SLOT_COUNT || origin > 2) return push_value(m, FAILED);
    push_value(m, std::fseek(m.files.slots[slot], offset, kWhence[origin]) == 0 ? 0 : FAILED);
}

void FileTell(Machine& m) {
    const unsigned slot = settled_slot(m, pop(m));
    if (slot == FILE_SLOT_COUNT) return push_value(m, FAILED);
    const long position = std::ftell(m.files.slots[slot]);
    push_value(m, position < 0 ? FAILED : static_cast<uint32_t>(position));
}

void FileAtEnd(Machine& m) {
    const unsigned slot = settled_slot(m, pop(m));
    push_value(m, slot == FILE_SLOT_COUNT || std::feof(m.files.slots[slot]) ? FAILED : 0);
}

void FileRewind(Machine& m) {
    // A failed write of the last call's data is reported; the rewind then clears the
    // stream's error, and the handle takes writes again.
    const unsigned slot = slot_of(m, pop(m));
    if (slot == FILE_SLOT_COUNT) return;
    settle(m, slot);
    std::rewind(m.files.slots[slot]);
}

void FileGetByte(Machine& m) {
    const uint32_t handle = pop(m);
    std::FILE* file = settled_slot(m, handle) == FILE_SLOT_COUNT
                          ? nullptr
                          : stream_for(m, handle, FileDirection::Reading);
    const int c = file ? std::fgetc(file) : EOF;
    push_value(m, c == EOF ? FAILED : static_cast<uint32_t>(c));
}

void FilePutByte(Machine& m) {
    const uint32_t handle = pop(m);
    const uint8_t byte = static_cast<uint8_t>(pop(m));
    std::FILE* file = stream_to_write(m, handle);
    errno = 0;
    const int c = file ? std::fputc(byte, file) : EOF;
    if (file && c == EOF) report_fault(m, slot_of(m, handle), errno, false, path_of(file));
    push_value(m, c == EOF ? FAILED : static_cast<uint32_t>(c));
}

void ChangeFolder(Machine& m) {
    const uint16_t name_address = static_cast<uint16_t>(pop(m));
    const std::optional<std::string> name = read_machine_string(m, name_address, MACHINE_NAME_MAX);
    const std::optional<std::string> path =
        name ? ResolveMachinePath(m.files, *name, PathKind::Folder) : std::nullopt;
    // Reached below the root without a link, like every file opened in it later.
    const int folder = path ? open_machine_path(m.files, *path, O_PATH | O_DIRECTORY, 0) : -1;
    if (folder < 0) return push_value(m, 0);
    close(folder);
    m.files.current_folder = *path;
    if (m.host) m.host->working_folder_changed(*path);
    push_value(m, FAILED); // -1: true
}

void ChooseFile(Machine& m) {
    // The dialog comes first; the destination is popped when it has closed.
    std::string chosen;
    const bool picked = m.host && m.host->choose_file(m.files.current_folder, chosen);
    const uint16_t destination = static_cast<uint16_t>(pop(m));

    std::optional<std::string> name;
    // The user may pick a file anywhere, through links too: only its bare name is
    // kept, and the program opens that name below the root like any other.
    if (picked && is_readable_regular_file(chosen)) {
        const std::string last = last_path_component(chosen);
        if (!last.empty()) name = utf8_to_gbk(last);
    }
    if (!name || name->empty() || name->size() > MACHINE_NAME_MAX) {
        write8(m, destination, 0);
        return push_value(m, 0);
    }
    for (std::size_t i = 0; i < name->size(); ++i)
        write8(m, static_cast<uint16_t>(destination + i), static_cast<uint8_t>((*name)[i]));
    write8(m, static_cast<uint16_t>(destination + name->size()), 0);
    push_value(m, FAILED); // -1: a file was chosen
}

} // namespace orv
