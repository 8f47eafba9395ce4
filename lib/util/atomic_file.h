// Output files that appear complete or not at all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv::util {

// A file written beside its target and moved over it only when complete. open()
// creates a new temporary file with a unique name in the target's folder (never
// taking over a name that exists), write() fills it, and commit() flushes it to the
// disk, renames it over the target and flushes the folder. A file that is replaced
// keeps its permission bits; a new file gets 0666 less the umask. A symbolic link
// keeps pointing at the file it names, and that file is replaced.
//
// A target that exists and is no regular file (a pipe, a FIFO, a terminal), and one
// that names an open descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N, even when it
// leads to a regular file), is written in place instead: a rename would replace the
// entry itself, or a file that the descriptor no longer reaches.
//
// After any failure, and when the object ends without a commit, the temporary file
// is gone and the target is as it was.
class AtomicFile {
public:
    explicit AtomicFile(std::string target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Each returns false on failure, and error() and step() then say why.
    bool open();
    bool write(const void* data, std::size_t size);
    bool write(std::string_view data) { return write(data.data(), data.size()); }
    bool commit();
    // Drops what was written: removes the temporary file (a target written in place
    // keeps what it got).
    void discard();

    // The C library's reason of the failure, e.g. "No such file or directory".
    const std::string& error() const { return error_; }
    // What failed: "cannot create a temporary file", "write failed", ...
    const std::string& step() const { return step_; }
    // "STEP: REASON".
    std::string message() const { return step_ + ": " + error_; }

private:
    bool fail(const char* step);
    bool sync_folder();

    std::string target_;    // the file renamed over, links resolved
    std::string temporary_; // empty when there is none
    std::string step_;
    std::string error_;
    int fd_ = -1;
    bool in_place_ = false;
};

// Whether an AtomicFile writes path in place (see above).
bool is_written_in_place(const std::string& path);

// Writes data to path as one AtomicFile. Returns "" on success, else its message()
// ("cannot create a temporary file: No such file or directory").
std::string write_file_atomically(const std::string& path, std::string_view data);

// write_file_atomically for a tool's output: a failure is reported on standard error
// as "TOOL: PATH: MESSAGE". True on success.
bool write_output(const char* tool, const std::string& path, std::string_view data);

// The C library's text of an errno value.
std::string error_text(int error_number);

} // namespace orv::util
