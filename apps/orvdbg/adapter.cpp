// Starting the debug adapter and exchanging messages with it.
#include "apps/orvdbg/adapter.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace orv::debugger {

using namespace std::chrono_literals;

// Ends the adapter if one runs, giving it 2 seconds before it is killed, and joins the reader
// thread.
Adapter::~Adapter() { stop(2s); }

bool Adapter::start(const std::vector<std::string>& arguments, std::string& error) {
    int input[2], output[2];
    // Both pipes are close-on-exec so the debugger's own ends do not pass into the child; the dup2
    // actions below clear that flag on the child's copies at standard input and output.
    if (pipe2(input, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (pipe2(output, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        close(input[0]);
        close(input[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads requests from input[0] and writes its messages to output[1].
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Process group 0 means a new group whose id is the child's pid.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn takes argv[0] as a path and does not search PATH; argv points into arguments,
    // which outlive the call. It returns an error number instead of setting errno.
    const int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child's ends are closed whether or not the spawn worked; kept open here, they would stop
    // the reader from seeing end of input when the adapter ends.
    close(input[0]);
    close(output[1]);
    if (failed != 0) {
        error = std::strerror(failed);
        close(input[1]);
        close(output[0]);
        return false;
    }
    // A write to an adapter that has ended must fail, not end the debugger.
    signal(SIGPIPE, SIG_IGN);
    pid_ = pid;
    to_child_ = input[1];
    from_child_ = output[0];
    transport_ = std::make_unique<dap::Transport>(from_child_, to_child_);
    {
        std::lock_guard lock(mutex_);
        messages_.clear();
        ended_ = false;
    }
    next_seq_ = 1;
    responses_.clear();
    reader_ = std::thread([this] { reader(); });
    return true;
}

// Reads without holding the lock, then queues each message and wakes waiters; when read returns
// nothing it marks the end, wakes waiters and returns.
void Adapter::reader() {
    for (;;) {
        std::optional<Json> message = transport_->read();
        std::lock_guard lock(mutex_);
        if (!message) {
            ended_ = true;
            ready_.notify_all();
            return;
        }
        messages_.push_back(std::move(*message));
        ready_.notify_all();
    }
}

std::optional<Json> Adapter::take(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex_);
    // Messages already queued are still handed out after the end; nothing comes back only on a
    // timeout or when the queue is empty.
    ready_.wait_for(lock, time, [this] { return !messages_.empty() || ended_; });
    if (messages_.empty()) return std::nullopt;
    Json message = std::move(messages_.front());
    messages_.pop_front();
    return message;
}

bool Adapter::gone() {
    std::lock_guard lock(mutex_);
    return !transport_ || (ended_ && messages_.empty());
}

long long Adapter::send(const std::string& command, Json arguments) {
    // Without an adapter nothing is sent and 0, a number no request gets, comes back.
    if (!transport_) return 0;
    // The transport numbers the messages it writes, 1, 2, ...: this count follows it.
    const long long seq = next_seq_++;
    transport_->write(Json{{"type", "request"}, {"command", command}, {"arguments", arguments}});
    return seq;
}

std::optional<Json> Adapter::request(const std::string& command, Json arguments) {
    if (!transport_) return std::nullopt;
    return response(send(command, std::move(arguments)));
}

std::optional<Json> Adapter::response(long long seq) {
    for (;;) {
        // An event handled meanwhile may have sent requests of its own and kept this
        // response while it waited for theirs.
        if (const auto early = responses_.find(seq); early != responses_.end()) {
            Json message = std::move(early->second);
            responses_.erase(early);
            return message;
        }
        // Waits in one-second steps so that an adapter that has gone ends the wait; while it
        // lives, this waits with no limit.
        std::optional<Json> message = take(1s);
        if (!message) {
            if (gone()) return std::nullopt;
            continue;
        }
        const std::string type = message->value("type", "");
        // Events go to on_event as they come; a response to another request is kept in responses_
        // for response() or answered().
        if (type == "event") {
            if (on_event) on_event(*message);
        } else if (type == "response") {
            const long long answered = message->value("request_seq", 0ll);
            if (answered == seq) return message;
            responses_[answered] = std::move(*message); // kept until asked for
        }
    }
}

// Returns the first event before the deadline; responses met meanwhile are kept for response(),
// and messages of other types are dropped.
std::optional<Json> Adapter::next_event(std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return std::nullopt;
        std::optional<Json> message =
            take(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
        if (!message) return std::nullopt;
        if (message->value("type", "") == "event") return message;
        if (message->value("type", "") == "response") {
            const long long answered = message->value("request_seq", 0ll);
            responses_[answered] = std::move(*message);
        }
    }
}

std::string Adapter::stop(std::chrono::milliseconds grace) {
    // Nothing to do, and an empty string, when no adapter runs.
    if (pid_ <= 0) return "";
    if (to_child_ >= 0) close(to_child_); // the adapter sees its input end
    to_child_ = -1;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + grace;
    pid_t ended = 0;
    // Polls every 10 ms until the adapter ends or grace runs out, then kills it and waits without
    // a limit.
    while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    if (ended == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    // The adapter's end closed its output: the reader sees the end of input.
    if (reader_.joinable()) reader_.join();
    close(from_child_);
    from_child_ = -1;
    transport_.reset();
    // An adapter that exits with 0 gives "exit status 0"; one killed above gives "signal 9".
    return WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                             : "signal " + std::to_string(WTERMSIG(status));
}

} // namespace orv::debugger
