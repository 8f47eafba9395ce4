// Running a program of this project as a process, and temporary files for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orv::test {

struct ProcessResult {
    int status = -1; // exit status, or -1 when the process did not exit normally
    std::string out; // standard output
    std::string err; // standard error
};

// Runs the executable with the arguments (no shell) and collects its output.
ProcessResult run_process(const std::string& executable, const std::vector<std::string>& args);

// A fresh directory below the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> read_file(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);

// A program file: the 16-byte header followed by the code.
std::vector<uint8_t> program_bytes(const std::vector<uint8_t>& code);

} // namespace orv::test
