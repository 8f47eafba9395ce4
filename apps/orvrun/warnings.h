// --warn: the runner watches every step for what is most likely a program's mistake
// and reports each kind once per instruction address: the evaluation stack popped
// below its bottom or pushed past its 64 slots, a division by zero, a file open that
// was refused (and why), a write to a file that failed (and why), a PUSH_STRING cut at
// the 65,536-byte bound, and an unassigned instruction or system function executed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

namespace orv {
struct Machine;
struct FileFault;
} // namespace orv

namespace orv::run {

class WarningMonitor {
public:
    explicit WarningMonitor(std::FILE* out) : out_(out) {}

    // Around every step: before it, with the machine about to execute the byte at pc,
    // and after it.
    void before_step(const Machine& m);
    void after_step(const Machine& m);
    // A write of the step under way that did not reach its file (syslib/file_faults.h).
    void file_fault(const FileFault& fault);

    // How many warnings were printed.
    unsigned count() const { return count_; }

private:
    void warn(const char* kind, const std::string& text);

    std::FILE* out_;
    std::set<std::pair<std::string, uint32_t>> reported_; // (kind, pc)
    unsigned count_ = 0;
    int depth_ = 0; // slots on the evaluation stack since the program started
    // The step under way.
    uint32_t pc_ = 0;
    uint8_t code_ = 0;
    uint8_t stack_index_ = 0;
    uint16_t name_address_ = 0; // FileOpen's arguments
    uint16_t mode_address_ = 0;
    bool completes_wait_ = false;
};

} // namespace orv::run
