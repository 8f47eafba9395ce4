// The listener for file faults and their description.
#include "syslib/file_faults.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace orv {

namespace {

// One listener per process, built on first use and shared by setting and reporting.
FileFaultListener& listener() {
    static FileFaultListener the_listener;
    return the_listener;
}

} // namespace

FileFaultListener set_file_fault_listener(FileFaultListener next) {
    // std::exchange installs the new listener and hands back the old, so a caller can restore it
    // later.
    return std::exchange(listener(), std::move(next));
}

// Called by the file functions (syslib/files.cpp).
void report_file_fault(const Machine& m, const FileFault& fault) {
    // An empty std::function tests false, so with nobody listening the fault is dropped rather
    // than calling it.
    if (listener()) listener()(m, fault);
}

std::string describe_file_fault(const FileFault& fault) {
    char handle[8];
    // A uint8_t handle prints as at most "0xFF", which fits the 8 bytes with its terminator.
    std::snprintf(handle, sizeof handle, "0x%02X", fault.handle);
    const std::string file = fault.path.empty() ? "the file of handle " + std::string(handle)
                                                : fault.path + " (handle " + handle + ")";
    // An error number of 0 names no system error, so the generic "write error" stands in its
    // place.
    return "writing " + file + " failed" + (fault.at_close ? " when it was closed" : "") + ": " +
           (fault.error != 0 ? std::strerror(fault.error) : "write error") +
           "; data the program wrote was lost";
}

} // namespace orv
