// The launcher link over loopback: synchronous sends with acknowledgements, resume
// records at any time (also in the same piece as an acknowledgement), floods of
// records, the launcher's key, a host that is ending, and every way a launcher can fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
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

// Bytes of several records, joined.
std::vector<uint8_t> joined(const std::vector<Record>& records) {
    std::vector<uint8_t> bytes;
    for (const Record& record : records) {
        const std::vector<uint8_t> one = encode(record);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

Record resume_record(int32_t mode) { return {MSG_RESUME, static_cast<uint32_t>(mode), 0, {}}; }

TEST(RecordReader, RecordsSplitAndMergedAcrossReadsComeOutWhole) {
    const std::vector<Record> records = {{MSG_RESUME, 1, 0, {}},
                                         {MSG_BREAK_LINE, 7, 0, {}},
                                         {MSG_RESUME, 2, 3, {9, 8, 7, 6, 5}},
                                         {MSG_KEY, 0, 0, std::vector<uint8_t>(64, 'k')},
                                         {MSG_RESUME, 0xFFFFFFFE, 0, {}}};
    const std::vector<uint8_t> bytes = joined(records);
    for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{16}, std::size_t{17},
                              std::size_t{33}, bytes.size()}) {
        SCOPED_TRACE(piece);
        RecordReader reader(LAUNCHER_PAYLOAD_MAX);
        std::vector<Record> out;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            reader.append(bytes.data() + at, std::min(piece, bytes.size() - at));
            while (std::optional<Record> record = reader.next()) out.push_back(*record);
        }
        ASSERT_EQ(out.size(), records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(out[i].message, records[i].message) << i;
            EXPECT_EQ(out[i].wparam, records[i].wparam) << i;
            EXPECT_EQ(out[i].lparam, records[i].lparam) << i;
            EXPECT_EQ(out[i].payload, records[i].payload) << i;
        }
        EXPECT_EQ(reader.buffered(), 0u);
        EXPECT_FALSE(reader.malformed());
    }
}

TEST(RecordReader, HoldsNoMoreThanItsCapacity) {
    RecordReader reader(LAUNCHER_PAYLOAD_MAX);
    EXPECT_EQ(reader.capacity(), 64u * 1024);
    EXPECT_EQ(RecordReader(0x6000).capacity(), 64u * 1024);
    EXPECT_EQ(RecordReader(0x20000).capacity(), HEADER_BYTES + 0x20000);

    // Filled to the brim with resumes, then emptied: the room comes back.
    const std::vector<uint8_t> one = encode(resume_record(5));
    std::size_t appended = 0;
    while (reader.room() >= one.size()) {
        reader.append(one.data(), one.size());
        appended += one.size();
    }
    EXPECT_EQ(reader.buffered(), appended);
    EXPECT_LT(reader.room(), one.size());
    std::size_t taken = 0;
    while (reader.next()) ++taken;
    EXPECT_EQ(taken * one.size(), appended);
    EXPECT_EQ(reader.room(), reader.capacity());

    // More than the room at once is the caller's fault: the stream is malformed.
    const std::vector<uint8_t> too_much(reader.capacity() + 1, 0);
    reader.append(too_much.data(), too_much.size());
    EXPECT_TRUE(reader.malformed());
    EXPECT_FALSE(reader.next());
    EXPECT_EQ(reader.room(), 0u);
}

// The launcher answers a record with its acknowledgement and resumes in one write: the
// resumes are in the link's buffer when the acknowledgement is, and must be handled
// before the send returns, since no more bytes need ever come.
TEST_F(LinkTest, ResumesInTheSamePieceAsTheAcknowledgementAreHandledBeforeTheSendReturns) {
    struct Case {
        const char* name;
        std::vector<int32_t> before; // resumes before the acknowledgement
        std::vector<int32_t> after;  // and after it, in the same write
    };
    const Case cases[] = {
        {"one resume after", {}, {-1}},
        {"two resumes after", {}, {-2, 30}},
        {"one before and one after", {7}, {0}},
    };
    // How many cases the test has checked: the server sends nothing more for a case
    // until it is checked (a count, so that no signal is lost between two cases).
    std::atomic<std::size_t> checked{0};
    start([&](LinkServer& s) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            std::optional<Record> record = s.receive(5s);
            if (!record) return;
            std::vector<Record> answer;
            for (int32_t mode : c.before) answer.push_back(resume_record(mode));
            answer.push_back(record->acknowledgement());
            for (int32_t mode : c.after) answer.push_back(resume_record(mode));
            s.send_bytes(joined(answer));
            while (checked.load() <= i) std::this_thread::sleep_for(1ms);
        }
        s.receive(5s);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resumes.clear();
        link.send(MSG_BREAK_LINE, 12, 0);
        std::vector<int32_t> expected = c.before;
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(resumes, expected);
        EXPECT_TRUE(link.connected());
        ++checked;
    }
    link.drop();
    launcher.join(); // the launcher's script reads `checked`, which ends with this body
}

// Many megabytes of resume records before the acknowledgement: each costs constant time,
// so the acknowledgement behind them is seen well before its deadline and the link
// stays; every resume is handled, in order.
TEST_F(LinkTest, AFloodOfResumesIsHandledInOrderAndTheAcknowledgementBehindItCounts) {
    constexpr int32_t kResumes = 1 << 20; // 16 MiB of records
    start([&](LinkServer& s) {
        std::optional<Record> record = s.receive(5s);
        if (!record) return;
        std::vector<uint8_t> flood;
        flood.reserve(static_cast<std::size_t>(kResumes) * HEADER_BYTES + HEADER_BYTES);
        for (int32_t i = 0; i < kResumes; ++i) {
            const std::vector<uint8_t> one = encode(resume_record(i));
            flood.insert(flood.end(), one.begin(), one.end());
        }
        const std::vector<uint8_t> ack = encode(record->acknowledgement());
        flood.insert(flood.end(), ack.begin(), ack.end());
        s.send_bytes(flood);
        s.receive(60s); // until the simulator side is done
    });
    int32_t expected = 0;
    bool in_order = true;
    link.on_resume = [&](int32_t mode) { in_order = in_order && mode == expected++; };
    link.send(MSG_BREAK_LINE, 3, 0);
    EXPECT_TRUE(link.connected());
    EXPECT_EQ(expected, kResumes);
    EXPECT_TRUE(in_order);
    link.drop();
}

TEST_F(LinkTest, AnEndingHostSendsWithoutWaitingForTheAcknowledgement) {
    std::vector<Record> seen;
    start([&](LinkServer& s) {
        // Never acknowledges anything.
        while (std::optional<Record> record = s.receive(10s)) {
            seen.push_back(*record);
            if (record->message == MSG_ENDED) break;
        }
    });
    std::atomic<bool> ending{false};
    link.stop_requested = [&] { return ending.load(); };
    link.set_acknowledgement_timeout(60s);
    std::thread signal([&] {
        std::this_thread::sleep_for(50ms);
        ending = true; // while the send below waits for its acknowledgement
    });
    link.send(MSG_STARTED, 99, 0);
    signal.join();
    EXPECT_TRUE(link.connected());
    link.send(MSG_ENDED, 0, 0); // goes out at once
    launcher.join();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, MSG_STARTED);
    EXPECT_EQ(seen[1].message, MSG_ENDED);
}

TEST(LinkKey, OnlyTheConnectionWithTheKeyIsTaken) {
    const std::string key = make_link_key();
    ASSERT_EQ(key.size(), 64u);
    EXPECT_NE(make_link_key(), key);

    LinkServer server;
    const uint16_t port = server.listen();
    ASSERT_NE(port, 0);
    std::atomic<bool> taken{false};
    std::optional<Record> first;
    std::thread launcher([&] {
        taken = server.accept(10s, key);
        if (taken) first = server.receive(5s);
        if (first) server.acknowledge(*first);
    });
    // Impostors: one that makes up a start and a break, one with a wrong key, one
    // with the key inside a different record, and one that says nothing and stays.
    {
        LauncherLink impostor;
        impostor.set_acknowledgement_timeout(2s);
        ASSERT_TRUE(impostor.connect(port));
        impostor.send(MSG_STARTED, 1, 0);
        EXPECT_FALSE(impostor.connected()); // closed, never acknowledged
    }
    {
        LauncherLink wrong;
        wrong.set_acknowledgement_timeout(2s);
        std::string other = key;
        other[10] = other[10] == 'a' ? 'b' : 'a';
        EXPECT_FALSE(wrong.connect(port, other));
        LauncherLink longer;
        longer.set_acknowledgement_timeout(2s);
        EXPECT_FALSE(longer.connect(port, key + "0"));
    }
    LauncherLink silent;
    ASSERT_TRUE(silent.connect(port)); // says nothing: does not hold up the next one
    LauncherLink real;
    ASSERT_TRUE(real.connect(port, key));
    real.send(MSG_STARTED, 42, 0);
    EXPECT_TRUE(real.connected());
    launcher.join();
    EXPECT_TRUE(taken);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->message, MSG_STARTED);
    EXPECT_EQ(first->wparam, 42u);
    EXPECT_EQ(server.refused(), 4u);
    // The port is closed now: nobody else connects.
    LauncherLink late;
    EXPECT_FALSE(late.connect(port));
}

// A connection that gives no key is looked at for a second, across calls, then closed;
// the wait itself ends at its time.
TEST(LinkKey, ASilentConnectionIsClosedAfterASecondAndTheWaitEndsAtItsTime) {
    LinkServer server;
    const uint16_t port = server.listen();
    ASSERT_NE(port, 0);
    LauncherLink plain;
    ASSERT_TRUE(plain.connect(port));
    EXPECT_FALSE(server.accept(300ms, "secret"));
    EXPECT_EQ(server.refused(), 0u); // still being looked at
    EXPECT_FALSE(server.accept(1500ms, "secret"));
    EXPECT_EQ(server.refused(), 1u);
    EXPECT_FALSE(server.connected());
}

TEST(LinkKey, FromTheEnvironment) {
    ASSERT_EQ(unsetenv(LINK_KEY_VARIABLE), 0);
    EXPECT_EQ(key_from_environment(), "");
    ASSERT_EQ(setenv(LINK_KEY_VARIABLE, "abc123", 1), 0);
    EXPECT_EQ(key_from_environment(), "abc123");
    ASSERT_EQ(setenv(LINK_KEY_VARIABLE, std::string(LINK_KEY_MAX + 1, 'x').c_str(), 1), 0);
    EXPECT_EQ(key_from_environment(), ""); // too long to send
    unsetenv(LINK_KEY_VARIABLE);
}

} // namespace
} // namespace orv::link
