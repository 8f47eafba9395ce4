// The debug adapter orvdbg talks to: orvrun --dap or pelliard --dap, started as a child
// with its standard input and output on pipes, spoken to in the Debug Adapter Protocol.
// A thread reads the adapter's messages into a queue; the debugger takes responses and
// events from it on its own thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/dap/transport.h"

namespace orv::debugger {

using Json = dap::Json;

class Adapter {
public:
    Adapter() = default;
    ~Adapter();
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;

    // Starts the program (arguments[0], a path) in a process group of its own, so that
    // Ctrl-C at the terminal reaches only the debugger. False with the reason in error.
    bool start(const std::vector<std::string>& arguments, std::string& error);
    bool running() const { return pid_ > 0; }

    // Sends a request and waits for its response; events that come meanwhile go to
    // on_event. Nothing when the adapter has gone; the response otherwise, successful
    // or not ("success", "message", "body").
    std::optional<Json> request(const std::string& command, Json arguments = Json::object());
    // Sends a request without waiting for its response; returns its number.
    long long send(const std::string& command, Json arguments = Json::object());
    // Waits for the response to the request of that number, as request() does.
    std::optional<Json> response(long long seq);
    // Whether the response to that request has come and waits to be taken.
    bool answered(long long seq) const { return responses_.count(seq) != 0; }

    // The next event, waiting up to a time; nothing when none came or the adapter has
    // gone (gone() says which).
    std::optional<Json> next_event(std::chrono::milliseconds time);
    bool gone();

    // Closes the pipes and waits for the adapter to end, ending it after a while;
    // returns how it ended ("exit status 0", "signal 15").
    std::string stop(std::chrono::milliseconds grace);

    std::function<void(const Json& event)> on_event;

private:
    void reader();
    // The next message, waiting up to a time.
    std::optional<Json> take(std::chrono::milliseconds time);

    pid_t pid_ = -1;
    int to_child_ = -1, from_child_ = -1;
    std::unique_ptr<dap::Transport> transport_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Json> messages_;
    bool ended_ = false;
    long long next_seq_ = 1;
    std::map<long long, Json> responses_; // responses that came before they were asked for
};

} // namespace orv::debugger
