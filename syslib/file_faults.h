// Writes of the program's files that did not reach them. The file functions tell the
// program through their results (a short count, -1, and every later write on that
// handle refused until it is rewound or closed); the user hears of it only through the
// host program, which listens here: the runner and the simulator report every fault
// found at a close, and the runner's --warn every one found by a call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orv {

struct Machine;

struct FileFault {
    uint8_t handle = 0;    // the program's handle, 0x80 to 0x82
    bool at_close = false; // found when the file was closed: by FileClose, the program's
                           // end, a reset or a close of the program
    int error = 0;         // the system's error number
    std::string path;      // the host file, when it could still be named
};

using FileFaultListener = std::function<void(const Machine& m, const FileFault& fault)>;

// Sets the process's one listener (an empty one: nobody listens) and returns the one
// it replaces.
FileFaultListener set_file_fault_listener(FileFaultListener listener);

// The file functions' side: passes a fault to the listener, if there is one.
void report_file_fault(const Machine& m, const FileFault& fault);

// What a fault says, without the tool's name: "writing /root/out.dat failed: No space
// left on device; data the program wrote was lost", with "when it was closed" for a
// fault found at a close.
std::string describe_file_fault(const FileFault& fault);

} // namespace orv
