// The launcher link over loopback: synchronous sends with acknowledgements, resume
// records at any time, and every way a launcher can fail.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "lib/link/launcher_link.h"
#include "lib/link/link_server.h"

namespace orv::link {
namespace {

using namespace std::chrono_literals;

// A launcher on its own thread running a script against the connected simulator side.
struct LinkTest : ::testing::Test {
    LinkServer server;
    LauncherLink link;
    std::vector<int32_t> resumes;
    std::thread launcher;

    LinkTest() {
        link.on_resume = [this](int32_t mode) { resumes.push_back(mode); };
    }
    ~LinkTest() override {
        if (launcher.joinable()) launcher.join();
    }
    // Listens, connects the link, and runs script on the launcher's thread.
    template <typename Script> void start(Script script) {
        const uint16_t port = server.listen();
        ASSERT_NE(port, 0);
        launcher = std::thread([this, script] {
            if (server.accept(5s)) script(server);
        });
        ASSERT_TRUE(link.connect(port));
    }
};

TEST(RecordReader, CutsRecordsFromPiecesAndRefusesLongPayloads) {
    const std::vector<uint8_t> bytes = encode({0xB003, 42, 7, {1, 2, 3}});
    ASSERT_EQ(bytes.size(), 19u);
    RecordReader reader(64);
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        reader.append(&bytes[i], 1);
        EXPECT_FALSE(reader.next()) << i;
    }
    reader.append(&bytes.back(), 1);
    const std::optional<Record> record = reader.next();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->message, 0xB003u);
    EXPECT_EQ(record->wparam, 42u);
    EXPECT_EQ(record->lparam, 7u);
    EXPECT_EQ(record->payload, (std::vector<uint8_t>{1, 2, 3}));

    const std::vector<uint8_t> long_one = encode({MSG_RESUME, 0, 0, std::vector<uint8_t>(65)});
    RecordReader strict(64);
    strict.append(long_one.data(), HEADER_BYTES); // the header alone says too much
    EXPECT_FALSE(strict.next());
    EXPECT_TRUE(strict.malformed());
}

TEST_F(LinkTest, SendWaitsForTheAcknowledgementAndTakesResumesMeanwhile) {
    std::vector<Record> seen;
    start([&](LinkServer& s) {
        for (int i = 0; i < 2; ++i) {
            std::optional<Record> record = s.receive(5s);
            if (!record) return;
            seen.push_back(*record);
            if (i == 1) s.resume(-2); // before the acknowledgement
            s.acknowledge(*record);
        }
    });
    std::vector<uint8_t> report(8 + 0x5000, 0xA5);
    link.send(MSG_COPY_DATA, 1234, 0, report);
    EXPECT_TRUE(resumes.empty());
    link.send(MSG_BREAK_LINE, 30, 0);
    EXPECT_EQ(resumes, std::vector<int32_t>{-2});
    EXPECT_TRUE(link.connected());
    launcher.join();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, MSG_COPY_DATA);
    EXPECT_EQ(seen[0].wparam, 1234u);
    EXPECT_EQ(seen[0].payload, report);
    EXPECT_EQ(seen[1].wparam, 30u);
}

TEST_F(LinkTest, ResumesWhileIdleArriveThroughPoll) {
    std::atomic<bool> sent{false};
    start([&](LinkServer& s) {
        s.resume(17);
        s.resume(-1);
        sent = true;
        s.receive(5s); // wait until the simulator side is done
    });
    while (!sent) std::this_thread::sleep_for(1ms);
    for (int i = 0; i < 200 && resumes.size() < 2; ++i) {
        link.poll();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(resumes, (std::vector<int32_t>{17, -1}));
    link.drop();
}

TEST_F(LinkTest, EveryFaultOfTheLauncherDropsTheLinkAndNothingWaitsForIt) {
    struct Case {
        const char* name;
        std::function<void(LinkServer&)> script;
    };
    const Case cases[] = {
        {"closes in the middle of a report",
         [](LinkServer& s) {
             s.receive(5s);
             s.disconnect();
         }},
        {"sends an unknown record",
         [](LinkServer& s) {
             s.receive(5s);
             s.send({0xB005, 0, 0, {}});
             s.receive(5s);
         }},
        {"sends a payload longer than 64 bytes",
         [](LinkServer& s) {
             s.receive(5s);
             s.send({MSG_RESUME, 0, 0, std::vector<uint8_t>(65)});
             s.receive(5s);
         }},
        {"acknowledges something else",
         [](LinkServer& s) {
             s.receive(5s);
             s.send({MSG_BREAK_LINE, 99, 0, {}});
             s.receive(5s);
         }},
        {"never answers", [](LinkServer& s) { s.receive(5s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkServer s;
        LauncherLink l;
        l.set_acknowledgement_timeout(300ms);
        const uint16_t port = s.listen();
        std::thread t([&] {
            if (s.accept(5s)) c.script(s);
        });
        ASSERT_TRUE(l.connect(port));
        const auto started = std::chrono::steady_clock::now();
        l.send(MSG_BREAK_LINE, 5, 0);
        EXPECT_FALSE(l.connected());
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        l.send(MSG_ENDED, 0, 0); // no link: returns at once
        s.disconnect();
        t.join();
    }
}

TEST(LauncherLink, NoLauncherWithoutAListener) {
    uint16_t port = 0;
    {
        LinkServer s;
        port = s.listen();
        ASSERT_NE(port, 0);
    } // the port is closed again
    LauncherLink link;
    EXPECT_FALSE(link.connect(port));
    EXPECT_FALSE(link.connect(0));
    EXPECT_FALSE(link.connect(70000));
    link.send(MSG_STARTED, 1, 0); // nothing to send to: returns at once
    EXPECT_FALSE(link.connected());
}

} // namespace
} // namespace orv::link
