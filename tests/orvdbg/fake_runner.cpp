// A stand-in for the runner that orvdbg starts, for the tests of how orvdbg treats the
// process at the other end of its link. It takes the runner's command line
// (--quiet --launcher PORT --stop-mode MODE PROGRAM) and acts as ORV_FAKE_RUNNER says:
//   impostor  another process connects first without the key and makes up a start and a
//             break at line 31337; then this one connects with the key, breaks at line
//             7, waits for the resume and ends
//   drop      connects with the key, starts, then closes the link and goes on running
//             until orvdbg has ended
//   vanish    connects with the key, starts, and ends with status 3 without a word
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lib/link/launcher_link.h"

namespace {

using namespace std::chrono_literals;
using orv::link::LauncherLink;

// A break as the runner reports it: the data report, then the line.
void report_break(LauncherLink& link, uint32_t line) {
    std::vector<uint8_t> report(8 + 0x5000, 0);
    report[4] = 0x00;
    report[5] = 0x50; // cbData
    link.send(orv::link::MSG_COPY_DATA, static_cast<uint32_t>(getpid()), 0, report);
    link.send(orv::link::MSG_BREAK_LINE, line, 0);
}

} // namespace

int main(int argc, char** argv) {
    // Ends with orvdbg, so that nothing is left behind whatever orvdbg does.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const pid_t parent = getppid();
    uint32_t port = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--launcher") == 0)
            port = static_cast<uint32_t>(std::atoi(argv[i + 1]));
    const char* script_text = std::getenv("ORV_FAKE_RUNNER");
    const std::string script = script_text ? script_text : "";
    const std::string key = orv::link::key_from_environment();

    if (script == "impostor") {
        LauncherLink impostor;
        impostor.set_acknowledgement_timeout(2s);
        if (impostor.connect(port)) {
            impostor.send(orv::link::MSG_STARTED, 1, 0);
            report_break(impostor, 31337);
        }
    }

    LauncherLink link;
    link.set_acknowledgement_timeout(5s);
    bool resumed = false;
    link.on_resume = [&resumed](int32_t) { resumed = true; };
    if (!link.connect(port, key)) return 1;
    link.send(orv::link::MSG_STARTED, static_cast<uint32_t>(getpid()), 0);

    if (script == "drop") {
        link.drop();
        // Goes on without a launcher, as a simulator does, until orvdbg is gone; at
        // most a while, so that an orvdbg that waits for it does not wait for ever.
        for (int i = 0; i < 2000 && getppid() == parent; ++i) std::this_thread::sleep_for(10ms);
        return 0;
    }
    if (script == "vanish") return 3;

    report_break(link, 7);
    for (int i = 0; i < 500 && !resumed && link.connected(); ++i) link.wait(10ms);
    link.send(orv::link::MSG_ENDED, 0, 0);
    return resumed ? 0 : 1;
}
