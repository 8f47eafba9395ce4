// The protocol's framing over pipes: messages split across reads and several in one,
// the header forms clients send, and the inputs that end the reader (a broken header, a
// length too large to take, a body that is not a JSON object, an end inside a frame).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "lib/dap/transport.h"

namespace orv::dap {
namespace {

// A pipe whose read end a Transport reads; the test writes the other end.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        close_write();
        if (fds[0] >= 0) ::close(fds[0]);
    }
    void write(const std::string& bytes) const {
        ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void close_write() {
        if (fds[1] >= 0) ::close(fds[1]);
        fds[1] = -1;
    }
};

std::string frame(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(Transport, ReadsMessagesSplitAcrossWritesAndSeveralInOneWrite) {
    Pipe in;
    Transport t(in.fds[0], -1);
    const std::string first = frame(R"({"seq":1,"type":"request","command":"threads"})");
    const std::string second = frame(R"({"seq":2,"type":"request","command":"pause"})");
    // Byte by byte from another thread, then two frames in one write.
    std::thread writer([&] {
        for (char c : first) in.write(std::string(1, c));
        in.write(second + second);
        in.close_write();
    });
    const std::optional<Json> a = t.read();
    ASSERT_TRUE(a) << t.read_error();
    EXPECT_EQ((*a)["command"], "threads");
    for (int i = 0; i < 2; ++i) {
        const std::optional<Json> b = t.read();
        ASSERT_TRUE(b) << t.read_error();
        EXPECT_EQ((*b)["seq"], 2);
    }
    writer.join();
    EXPECT_FALSE(t.read());
    EXPECT_EQ(t.read_error(), ""); // a clean end between messages
}

TEST(Transport, TakesTheHeaderFormsClientsSend) {
    Pipe in;
    Transport t(in.fds[0], -1);
    const std::string body = R"({"x":1})";
    const std::string n = std::to_string(body.size());
    in.write("content-length: " + n + "\r\n\r\n" + body);                         // any letter case
    in.write("Content-Length:" + n + "  \r\nContent-Type: utf-8\r\n\r\n" + body); // more headers
    in.write("Content-Length: " + n + "\n\n" + body);                             // bare newlines
    in.write("\r\n" + frame(body)); // a blank line between messages
    in.close_write();
    for (int i = 0; i < 4; ++i) {
        const std::optional<Json> m = t.read();
        ASSERT_TRUE(m) << i << ": " << t.read_error();
        EXPECT_EQ((*m)["x"], 1) << i;
    }
    EXPECT_FALSE(t.read());
}

TEST(Transport, StopsAtInputsThatAreNotFramesOfJsonObjects) {
    const std::string huge = std::to_string(Transport::MAX_CONTENT + 1);
    const struct {
        std::string input;
        std::string error;
        bool then_good = true; // a good message follows, never read
    } cases[] = {
        {"Content-Type: x\r\n\r\n{}", "without Content-Length"},
        {"Content-Length: ten\r\n\r\n{}", "not a number"},
        {"Content-Length: -2\r\n\r\n{}", "not a number"},
        {"Content-Length: 99999999999999999999999\r\n\r\n{}", "not a number"},
        {"Content-Length: " + huge + "\r\n\r\n{}", "too large"},
        {"Content-Length 2\r\n\r\n{}", "without ':'"},
        {std::string(5000, 'A'), "too long"},
        {"Content-Length: 10\r\n\r\n{}", "ended inside a message", false},
        {"Content-Len", "ended inside a header", false},
        {frame("{\"a\":"), "not a JSON object"},
        {frame("[1,2]"), "not a JSON object"},
        {frame("\"text\""), "not a JSON object"},
    };
    for (const auto& c : cases) {
        Pipe in;
        Transport t(in.fds[0], -1);
        // A good message after the bad one is never read: the reader has stopped.
        in.write(c.input + (c.then_good ? frame("{}") : ""));
        in.close_write();
        EXPECT_FALSE(t.read()) << c.input.substr(0, 60);
        EXPECT_NE(t.read_error().find(c.error), std::string::npos)
            << c.input.substr(0, 60) << " -> " << t.read_error();
        EXPECT_FALSE(t.read());
    }
}

TEST(Transport, CancelEndsAReadThatWaits) {
    Pipe in;
    Transport t(in.fds[0], -1);
    in.write("Content-Length: 2\r\n"); // half a header: the read waits for the rest
    std::optional<Json> got = Json::object();
    std::thread reader([&] { got = t.read(); });
    t.cancel();
    reader.join();
    EXPECT_FALSE(got);
    EXPECT_FALSE(t.read());
}

TEST(Transport, WritesFramesNumberedInOrder) {
    Pipe out;
    Pipe back; // unused input
    Transport writer(back.fds[0], out.fds[1]);
    Transport reader(out.fds[0], -1);
    EXPECT_TRUE(writer.write({{"type", "event"}, {"event", "a"}}));
    EXPECT_TRUE(writer.write({{"type", "event"}, {"event", "b"}, {"seq", 77}}));
    // Bytes that are not UTF-8 (a program's GBK text) still make a frame.
    EXPECT_TRUE(writer.write({{"text", std::string("\xc4\xe3", 2)}}));
    const std::optional<Json> a = reader.read(), b = reader.read(), c = reader.read();
    ASSERT_TRUE(a && b && c) << reader.read_error();
    EXPECT_EQ((*a)["seq"], 1);
    EXPECT_EQ((*a)["event"], "a");
    EXPECT_EQ((*b)["seq"], 2);
    EXPECT_EQ((*c)["seq"], 3);
    EXPECT_TRUE((*c)["text"].is_string());
}

TEST(Transport, WritesFromSeveralThreadsStayWholeFrames) {
    Pipe out;
    Pipe back;
    Transport writer(back.fds[0], out.fds[1]);
    Transport reader(out.fds[0], -1);
    constexpr int kEach = 200;
    std::thread read_all([&] {
        std::vector<long long> seqs;
        for (int i = 0; i < 2 * kEach; ++i) {
            const std::optional<Json> m = reader.read();
            ASSERT_TRUE(m) << i << ": " << reader.read_error();
            seqs.push_back((*m)["seq"].get<long long>());
        }
        for (size_t i = 0; i < seqs.size(); ++i) EXPECT_EQ(seqs[i], static_cast<long long>(i + 1));
    });
    const std::string padding(3000, 'x'); // frames longer than a pipe's atomic write
    std::thread other([&] {
        for (int i = 0; i < kEach; ++i) writer.write({{"from", "other"}, {"pad", padding}});
    });
    for (int i = 0; i < kEach; ++i) writer.write({{"from", "main"}, {"pad", padding}});
    other.join();
    read_all.join();
}

} // namespace
} // namespace orv::dap
