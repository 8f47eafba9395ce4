// --warn: the runner watches every step for what is most likely a program's mistake
// and reports each kind once per instruction address. The warnings come in classes
// that --warn=CLASSES selects:
//   stack    the evaluation stack popped below its bottom or pushed past its 64 slots
//   arith    a division or remainder by zero
//   files    a file open that was refused (and why), a write that failed (and why)
//   strings  a string whose scan stops at the 65,536-byte bound, a PUSH_STRING cut there
//   code     an unassigned instruction or system function executed, and execution
//            leaving the program's code: into the header or past the image's end
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace orv {
struct Machine;
struct FileFault;
} // namespace orv

namespace orv::run {

// The classes of warnings, as bits of a set.
enum WarningClass : uint32_t {
    WARN_STACK = 1,
    WARN_ARITH = 2,
    WARN_FILES = 4,
    WARN_STRINGS = 8,
    WARN_CODE = 16,
    WARN_ALL = 31,
};

// The class names, comma-separated, as --warn takes them: "stack, arith, ...".
std::string warning_class_names();

// The set a comma-separated list of class names stands for ("all" is every class);
// nullopt names the first word that is not a class.
std::optional<uint32_t> parse_warning_classes(const std::string& text, std::string& unknown);

class WarningMonitor {
public:
    explicit WarningMonitor(std::FILE* out, uint32_t classes = WARN_ALL)
        : out_(out), classes_(classes) {}

    // Around every step: before it, with the machine about to execute the byte at pc,
    // and after it.
    void before_step(const Machine& m);
    void after_step(const Machine& m);
    // A write of the step under way that did not reach its file (syslib/file_faults.h).
    void file_fault(const FileFault& fault);

    // How many warnings were printed.
    unsigned count() const { return count_; }

private:
    // Where the pc can be: in the program's code, or outside it.
    enum class Place { Code, Header, PastEnd };

    // Prints the warning of the step under way unless its kind was reported at its pc
    // or its class is not wanted.
    void warn(WarningClass group, const char* kind, const std::string& text);
    // Execution arriving at pc_ from the step before: reported when it leaves the code.
    void check_place(const Machine& m);

    std::FILE* out_;
    uint32_t classes_;
    std::set<std::pair<std::string, uint32_t>> reported_; // (kind, pc)
    unsigned count_ = 0;
    // Slots on the evaluation stack since the program started; wide enough for the
    // four billion slots a variadic call's count can take.
    int64_t depth_ = 0;
    Place place_ = Place::Code;
    std::optional<uint32_t> last_pc_; // the pc of the last step taken
    // The step under way.
    uint32_t pc_ = 0;
    uint8_t code_ = 0;
    uint8_t stack_index_ = 0;
    // The slots the step takes off the stack when it moves the index by a count that
    // can be a whole lap of the ring or more (ENTER's arguments, a variadic call's
    // count slot and values); nullopt for every other step.
    std::optional<uint64_t> slots_taken_;
    uint16_t name_address_ = 0; // FileOpen's arguments
    uint16_t mode_address_ = 0;
    bool completes_wait_ = false;
};

} // namespace orv::run
