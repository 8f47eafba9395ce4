// Output files, the state dump and the end line.
#include "apps/orvrun/outputs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "lib/util/atomic_file.h"

namespace orv::run {

namespace {

// An errno of 0 means the C library gave no reason, so a generic text stands in for strerror's.
std::string reason_of(int error) { return error != 0 ? std::strerror(error) : "write error"; }

// A FILE that collects what is written to it in memory; bytes() holds it after close().
class MemoryFile {
public:
    // data_ and size_ are declared before file_, so their default initializers run before
    // open_memstream receives their addresses and cannot overwrite what it stores there. A failed
    // open leaves file_ null, which callers detect through get().
    MemoryFile() : file_(open_memstream(&data_, &size_)) {}
    // The buffer is complete only after fclose, so closing comes before freeing; free of a null
    // data_ does nothing.
    ~MemoryFile() {
        close();
        std::free(data_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::FILE* get() const { return file_; }
    // Ends the writing; false when the stream failed.
    bool close() {
        std::FILE* file = file_;
        file_ = nullptr;
        return file == nullptr || std::fclose(file) == 0;
    }
    // The view points into data_, which this object owns, so it is valid only until the object is
    // destroyed.
    std::string_view bytes() const { return {data_, size_}; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

} // namespace

std::string write_output(const std::string& path, const std::function<bool(std::FILE*)>& write) {
    if (path == "-") {
        // Standard output as it is: appended to, never truncated, left open.
        errno = 0;
        const bool ok = write(stdout);
        const int error = errno;
        // A failed flush, or an error flag already set on stdout, outranks write's own result.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) return reason_of(errno);
        return ok ? "" : reason_of(error);
    }
    // A pipe, a FIFO, a device, /dev/stdout: opened and written as the bytes come.
    if (util::is_written_in_place(path)) {
        errno = 0;
        // Unlike the regular-file path, bytes reach the target as they are written, so a failed
        // write can leave it partly filled.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) return reason_of(errno);
        errno = 0;
        const bool ok = write(file);
        const int error = errno;
        // The file is closed even when write failed, so it never stays open; a write failure is
        // reported ahead of a close failure.
        const bool closed = std::fclose(file) == 0;
        if (!ok) return reason_of(error);
        if (!closed) return reason_of(errno);
        return "";
    }
    // A regular file appears complete or not at all: the bytes are made in memory,
    // then written atomically.
    MemoryFile memory;
    // open_memstream failed; its errno is the reason.
    if (!memory.get()) return reason_of(errno);
    errno = 0;
    const bool ok = write(memory.get());
    const int error = errno;
    // When the memory stream or write fails, the function returns before AtomicFile is made, so an
    // existing file at path is left untouched.
    if (!memory.close()) return reason_of(errno);
    if (!ok) return reason_of(error);
    util::AtomicFile file(path);
    // The chain stops at the first step that fails, and that step's reason is returned.
    if (!file.open() || !file.write(memory.bytes()) || !file.commit()) return file.error();
    return "";
}

std::string write_memory(const Machine& m, const std::string& path) {
    return write_output(path, [&m](std::FILE* file) {
        // A short fwrite counts as a failure.
        return std::fwrite(m.memory.data(), 1, m.memory.size(), file) == m.memory.size();
    });
}

uint64_t virtual_ms(uint64_t counts, uint32_t counts_per_second) {
    // A rate of 0 is treated as 1, so there is no division by zero.
    const uint64_t rate = counts_per_second ? counts_per_second : 1;
    // Dividing before multiplying keeps counts * 1000 from overflowing; the remainder is below the
    // rate, so remainder * 1000 fits. For example, 2,500,000 counts at 1,000,000 per second give 2
    // * 1000 + 500,000 * 1000 / 1,000,000 = 2500 ms.
    return counts / rate * 1000 + counts % rate * 1000 / rate;
}

const char* outcome_name(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Ended: return "ended";
    case RunOutcome::StepLimit: return "step_limit";
    case RunOutcome::TimeLimit: return "time_limit";
    case RunOutcome::WaitingForKey: return "waiting_for_key";
    case RunOutcome::DebuggerBreak: return "debugger_break";
    case RunOutcome::Interrupted: return "interrupted";
    case RunOutcome::Timeout: return "timeout";
    }
    // Reached only for a value outside the listed enumerators.
    return "ended";
}

std::string write_state(const Machine& m, const RunReport& report, uint32_t counts_per_second,
                        const std::string& path) {
    return write_output(path, [&](std::FILE* file) {
        // fprintf returns the number of characters written, or a negative value on error, so any
        // positive result counts as success.
        return std::fprintf(
                   file,
                   "{\"pc\": %u, \"a\": %u, \"b\": %u, \"stack_index\": %u, \"frame_base\": %u, "
                   "\"frame_top\": %u, \"condition\": %u, \"string_pointer\": %u, "
                   "\"string_key\": %u, \"pending_key\": %u, \"delay_count\": %u, "
                   "\"steps\": %llu, \"running\": %s, \"waiting_for_key\": %s, "
                   "\"end\": \"%s\", \"virtual_ms\": %llu}\n",
                   m.pc, m.a, m.b, m.stack_index, m.frame_base, m.frame_top, m.condition,
                   m.string_pointer, m.string_key, m.pending_key, m.delay_count,
                   static_cast<unsigned long long>(report.steps), m.running ? "true" : "false",
                   m.waiting_for_key ? "true" : "false", outcome_name(report.outcome),
                   static_cast<unsigned long long>(virtual_ms(report.counter, counts_per_second))) >
               0;
    });
}

std::string end_line(const RunReport& report, uint32_t counts_per_second) {
    const auto steps = static_cast<unsigned long long>(report.steps);
    const auto ms = static_cast<unsigned long long>(virtual_ms(report.counter, counts_per_second));
    // snprintf cuts any longer text to fit the 256 bytes, ending it with a terminating null.
    char line[256];
    switch (report.outcome) {
    case RunOutcome::Ended:
        std::snprintf(line, sizeof line, "the program ended after %llu steps and %llu ms", steps,
                      ms);
        break;
    case RunOutcome::StepLimit:
        std::snprintf(line, sizeof line,
                      "step limit reached: %llu steps at %llu ms, the program still runs", steps,
                      ms);
        break;
    case RunOutcome::TimeLimit:
        std::snprintf(line, sizeof line,
                      "time limit reached: %llu ms after %llu steps, the program still runs", ms,
                      steps);
        break;
    case RunOutcome::WaitingForKey:
        std::snprintf(
            line, sizeof line,
            "the program waits for a key since %llu ms and no scripted key is left "
            "(%llu steps)",
            static_cast<unsigned long long>(virtual_ms(report.waiting_since, counts_per_second)),
            steps);
        break;
    case RunOutcome::DebuggerBreak:
        std::snprintf(line, sizeof line,
                      "stopped at a debugger break at line %u after %llu steps and %llu ms",
                      report.break_line, steps, ms);
        break;
    case RunOutcome::Timeout:
        std::snprintf(line, sizeof line,
                      "wall-clock limit reached: %llu steps and %llu ms of virtual time, the "
                      "program still runs",
                      steps, ms);
        break;
    case RunOutcome::Interrupted:
        std::snprintf(line, sizeof line,
                      "stopped by %s after %llu steps and %llu ms; the program's files are closed",
                      report.signal == SIGTERM  ? "SIGTERM"
                      : report.signal == SIGINT ? "SIGINT"
                      : report.signal == 0      ? "the debugger"
                                                : "a signal",
                      steps, ms);
        break;
    }
    return line;
}

} // namespace orv::run
