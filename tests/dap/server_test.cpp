// The server's requests on a C program compiled with -g, through its transport on pipes
// as a client sends them: every request answered (unknown ones and bad arguments with
// a message), variables that go stale when the program runs on, memory that wraps at
// the end of the address space, and the end of the client's input.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/cc/compiler.h"
#include "lib/dap/server.h"
#include "lib/testing/test_machine.h"
#include "lib/util/base64.h"

namespace orv::dap {
namespace {

using util::base64_decode;
using util::base64_encode;

const char* const kSource = R"(struct pair {
    int left;
    char tag[4];
};
struct pair both = {5, "ab"};
int count;

int twice(int n) {
    count++;
    return n * 2;
}

int main(void) {
    int r = twice(4);
    r = twice(r);
    return r;
}
)";

// A client Transport and the Server's Transport joined by two pipes. The test drives the server
// itself, calling process_pending while it waits for replies, and runs the program through the
// session that the launch callback makes.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The client writes to_server[1] and the server reads to_server[0]; the server writes
        // from_server[1] and the client reads from_server[0].
        ASSERT_EQ(::pipe(to_server), 0);
        ASSERT_EQ(::pipe(from_server), 0);
        cc::CompileOptions options;
        options.debug_markers = true;
        options.optimize = false;
        // Any path asked for gets the same source, so nothing is read from disk.
        options.reader = [](const std::string&) -> std::optional<std::string> { return kSource; };
        compiled = cc::compile(kSource, "/nowhere/pair.c", options);
        ASSERT_TRUE(compiled.ok) << compiled.messages;
        server_side = std::make_unique<Transport>(to_server[0], from_server[1]);
        client = std::make_unique<Transport>(from_server[0], to_server[1]);
        Server::Host host;
        // Only "pair.orv" launches. Any other name sets error and returns nullptr, and the server
        // answers with that text ("no such program", as the first test checks).
        host.launch = [this](const Json& arguments, std::string& error) -> debug::Session* {
            if (arguments.value("program", "") != "pair.orv") {
                error = "no such program";
                return nullptr;
            }
            // The machine runs the image from CODE_START onward, and the server is handed the
            // session made here.
            t.start(
                std::vector<uint8_t>(compiled.image.begin() + CODE_START, compiled.image.end()));
            session = std::make_unique<debug::Session>(t.m, *compiled.debug_info);
            return session.get();
        };
        // Records the call so the disconnect test can see that the program was ended.
        host.terminate = [this] { terminated = true; };
        server = std::make_unique<Server>(*server_side, std::move(host));
        server->start();
    }

    void TearDown() override {
        // The client's write end is closed before the server is destroyed, so the server sees the
        // end of its input. It is skipped once a test has already closed it and set it to -1.
        if (to_server[1] >= 0) ::close(to_server[1]); // ends the reader
        server.reset();
        for (int fd : {to_server[0], from_server[0], from_server[1]}) ::close(fd);
    }

    // Sends a request and handles it; returns its response, keeping the events that
    // came before it.
    Json call(const std::string& command, Json arguments = Json::object()) {
        // No seq is sent: the client Transport numbers its own frames from 1. This counter keeps
        // in step with it because every message goes through client->write, except the raw frame
        // in the first test, which bypasses the Transport.
        const long long seq = ++sent;
        client->write({{"type", "request"}, {"command", command}, {"arguments", arguments}});
        const Json response = next_response();
        EXPECT_EQ(response["request_seq"], seq);
        EXPECT_EQ(response["command"], command);
        return response;
    }
    Json next_response() {
        for (;;) {
            // Pumping the server and polling the client's pipe for 10 ms in turn means neither
            // side blocks waiting for the other.
            server->process_pending();
            pollfd ready{from_server[0], POLLIN, 0};
            // A whole frame may already sit in the client's buffer, and poll on the descriptor
            // would not report it.
            if (!client->has_buffered() && ::poll(&ready, 1, 10) <= 0) continue;
            std::optional<Json> m = client->read();
            // On a failed read an empty Json is returned, so the caller's checks on request_seq
            // fail and the loop does not hang.
            if (!m) return Json();
            // Events are kept in the order they came; the first message that is not an event is
            // the response.
            if ((*m)["type"] != "event") return *m;
            events.push_back(*m);
        }
    }
    // Reads the events sent after the last response.
    void drain() {
        pollfd ready{from_server[0], POLLIN, 0};
        // 50 ms of quiet ends the drain. Anything but an event here is a response that no request
        // asked for.
        while (client->has_buffered() || ::poll(&ready, 1, 50) > 0) {
            std::optional<Json> m = client->read();
            if (!m) return;
            EXPECT_EQ((*m)["type"], "event") << m->dump();
            events.push_back(*m);
        }
    }
    // Runs the program as a host would until the session stops or the program ends.
    void run() {
        // At most 1000 slices of 1000 steps. A slice ends early once the session stops or the
        // machine stops running. after_run then lets the server report the outcome, and drain
        // collects the events it sends.
        for (int i = 0; i < 1000 && !session->stopped() && t.m.running; ++i) session->run(1000);
        server->after_run();
        drain();
    }
    std::string message_of(const Json& response) {
        // The default of true makes a response with no success field fail this check too.
        EXPECT_FALSE(response.value("success", true)) << response.dump();
        return response.value("message", "");
    }
    // The client's order: initialize, launch, setBreakpoints, then configurationDone, and only
    // then the program runs. Returns the setBreakpoints response.
    Json launch_and_stop_at(uint32_t line) {
        EXPECT_TRUE(call("initialize")["success"]);
        EXPECT_TRUE(call("launch", {{"program", "pair.orv"}})["success"]);
        const Json set = call("setBreakpoints", {{"source", {{"path", "/nowhere/pair.c"}}},
                                                 {"breakpoints", {{{"line", line}}}}});
        EXPECT_TRUE(call("configurationDone")["success"]);
        run();
        return set;
    }

    int to_server[2] = {-1, -1}, from_server[2] = {-1, -1};
    cc::CompileResult compiled;
    test::TestMachine t;
    std::unique_ptr<debug::Session> session;
    std::unique_ptr<Transport> server_side, client;
    std::unique_ptr<Server> server;
    std::vector<Json> events;
    long long sent = 0;
    bool terminated = false;
};

TEST_F(ServerTest, AnswersEveryRequestAndRefusesWhatItCannotDo) {
    // Requests that need a program are refused with a message before launch.
    EXPECT_EQ(message_of(call("stackTrace", {{"threadId", 1}})), "no program has been launched");
    EXPECT_EQ(message_of(call("reverseContinue")), "unknown request 'reverseContinue'");
    const Json initialize = call("initialize");
    EXPECT_TRUE(initialize["body"]["supportsDataBreakpoints"]);
    EXPECT_EQ(message_of(call("launch", {{"program", "other.orv"}})), "no such program");
    // A refused launch leaves the server unlaunched, so a later launch can still succeed.
    EXPECT_FALSE(server->launched());
    EXPECT_TRUE(call("launch", {{"program", "pair.orv"}})["success"]);
    EXPECT_TRUE(server->launched());
    drain();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"], "initialized");
    EXPECT_EQ(message_of(call("launch", {{"program", "pair.orv"}})),
              "a program has been launched already");
    // Arguments of the wrong kinds are refused with a message, never taken as zero.
    const Json wrong = call("setBreakpoints", {{"source", "pair.c"}});
    EXPECT_NE(message_of(wrong).find("no path"), std::string::npos);
    EXPECT_NE(message_of(call("readMemory", {{"memoryReference", "0x2000"}})).find("no count"),
              std::string::npos);
    EXPECT_NE(message_of(call("scopes", {{"frameId", 0}})).find("no frame"), std::string::npos);
    EXPECT_NE(message_of(call("variables", {{"variablesReference", 12}})).find("no variables"),
              std::string::npos);
    // Fields of the wrong kinds in the message itself, and a breakpoint without a line.
    const std::string odd = R"({"seq":"x","type":"request","command":7})";
    const std::string frame = "Content-Length: " + std::to_string(odd.size()) + "\r\n\r\n" + odd;
    ASSERT_EQ(::write(to_server[1], frame.data(), frame.size()), ssize_t(frame.size()));
    const Json odd_response = next_response();
    EXPECT_EQ(message_of(odd_response), "unknown request ''");
    EXPECT_EQ(odd_response["request_seq"], 0);
    const Json lines =
        call("setBreakpoints", {{"source", {{"path", "/nowhere/pair.c"}}},
                                {"breakpoints", {{{"line", "ten"}}, {{"line", 10}}}}});
    ASSERT_EQ(lines["body"]["breakpoints"].size(), 2u);
    EXPECT_FALSE(lines["body"]["breakpoints"][0]["verified"]);
    EXPECT_TRUE(lines["body"]["breakpoints"][1]["verified"]);
    // Before configurationDone the program has not run: there is nothing to continue.
    EXPECT_EQ(message_of(call("continue", {{"threadId", 1}})), "the program is not stopped");
}

TEST_F(ServerTest, VariableReferencesGoStaleWhenTheProgramRunsOn) {
    // The first stop is inside twice(4).
    launch_and_stop_at(10);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"], "stopped");
    EXPECT_EQ(events.back()["body"]["reason"], "breakpoint");
    const Json scopes = call("scopes", {{"frameId", 1}});
    int globals = 0;
    for (const Json& s : scopes["body"]["scopes"])
        if (s["name"] == "Globals") globals = s["variablesReference"];
    ASSERT_NE(globals, 0);
    const Json variables = call("variables", {{"variablesReference", globals}});
    ASSERT_TRUE(variables["success"]);
    bool seen_tag = false;
    for (const Json& v : variables["body"]["variables"]) {
        if (v["name"] != "both") continue;
        const Json members = call("variables", {{"variablesReference", v["variablesReference"]}});
        for (const Json& member : members["body"]["variables"]) {
            if (member["name"] != "tag") continue;
            seen_tag = true;
            // char tag[4] is shown as a string and has 4 indexed children. Its evaluateName is
            // built from the parent's name.
            EXPECT_EQ(member["value"], "\"ab\"");
            EXPECT_EQ(member["evaluateName"], "both.tag");
            EXPECT_EQ(member["indexedVariables"], 4);
        }
    }
    EXPECT_TRUE(seen_tag);

    EXPECT_TRUE(call("continue", {{"threadId", 1}})["success"]);
    // Continuing makes every earlier variables reference unknown.
    EXPECT_NE(message_of(call("variables", {{"variablesReference", globals}})).find("no variables"),
              std::string::npos);
    EXPECT_EQ(message_of(call("next", {{"threadId", 1}})), "the program is not stopped");
    // The second call of twice stops again, once.
    const size_t before = events.size();
    run();
    run();
    ASSERT_EQ(events.size(), before + 1);
    EXPECT_EQ(events.back()["event"], "stopped");
    const Json n = call("evaluate", {{"expression", "n"}, {"frameId", 1}});
    // n is 8, the result of twice(4) passed back in.
    EXPECT_EQ(n["body"]["result"], "8");
}

TEST_F(ServerTest, MemoryWrapsAtTheEndOfTheAddressSpace) {
    launch_and_stop_at(15);
    // The address space ends at 0xFFFF, so these are its last byte and its first.
    t.m.memory[0xFFFF] = 0xAB;
    t.m.memory[0x0000] = 0xCD;
    const Json read =
        call("readMemory", {{"memoryReference", "0xfffe"}, {"offset", 1}, {"count", 2}});
    ASSERT_TRUE(read["success"]) << read.dump();
    EXPECT_EQ(read["body"]["address"], "0xffff");
    EXPECT_EQ(base64_decode(read["body"]["data"].get<std::string>()),
              (std::vector<uint8_t>{0xAB, 0xCD}));
    const Json write =
        call("writeMemory", {{"memoryReference", "0xffff"}, {"data", base64_encode({1, 2, 3})}});
    ASSERT_TRUE(write["success"]) << write.dump();
    EXPECT_EQ(write["body"]["bytesWritten"], 3);
    // The three bytes land at 0xffff, 0x0000 and 0x0001.
    EXPECT_EQ(t.m.memory[0xFFFF], 1);
    EXPECT_EQ(t.m.memory[0x0001], 3);
    // An address just past the end is refused, not wrapped.
    EXPECT_NE(message_of(call("readMemory", {{"memoryReference", "0x10000"}, {"count", 1}}))
                  .find("no memory"),
              std::string::npos);
    EXPECT_NE(message_of(call("writeMemory", {{"memoryReference", "0x2000"}, {"data", "!!"}}))
                  .find("not base64"),
              std::string::npos);
}

TEST_F(ServerTest, DisconnectEndsTheProgramAndTheInputsEndTheServer) {
    launch_and_stop_at(15);
    // disconnect calls the host's terminate. After it, both process_pending and wait_while_stopped
    // return false.
    EXPECT_TRUE(call("disconnect")["success"]);
    EXPECT_TRUE(terminated);
    EXPECT_FALSE(server->process_pending());
    EXPECT_FALSE(server->wait_while_stopped());
}

TEST_F(ServerTest, TheEndOfTheInputEndsTheWait) {
    launch_and_stop_at(15);
    ::close(to_server[1]);
    to_server[1] = -1;
    EXPECT_FALSE(server->wait_while_stopped());
}

} // namespace
} // namespace orv::dap
