// orvpack as a process: build, create, list, extract, and hostile pack files.
#include "support/process.h"

#include <filesystem>
#include <gtest/gtest.h>

using orv::test::read_file;
using orv::test::run_process;
using orv::test::TempDir;
using orv::test::write_file;

namespace {

const std::string ORVPACK = std::string(ORV_BIN_DIR) + "/orvpack";

std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A pack file made by hand: each entry is (device path field bytes, length field, data).
struct RawEntry {
    std::string path;
    uint32_t length;
    std::string data;
};

std::vector<uint8_t> raw_pack(const std::vector<RawEntry>& entries, uint16_t count) {
    std::vector<uint8_t> pack = {'P', 'A', 'C', ' '};
    pack.resize(16, 0);
    pack.push_back(static_cast<uint8_t>(count));
    pack.push_back(static_cast<uint8_t>(count >> 8));
    for (const RawEntry& entry : entries) {
        for (int i = 0; i < 4; ++i) pack.push_back(static_cast<uint8_t>(entry.length >> (8 * i)));
        std::string field = entry.path;
        field.resize(60, '\0');
        pack.insert(pack.end(), field.begin(), field.end());
        pack.insert(pack.end(), entry.data.begin(), entry.data.end());
    }
    return pack;
}

size_t count_files(const std::filesystem::path& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& item :
         std::filesystem::recursive_directory_iterator(folder)) {
        ++count;
    }
    return count;
}

TEST(Orvpack, BuildListExtractRoundTrip) {
    TempDir dir;
    std::vector<uint8_t> program(3000);
    for (size_t i = 0; i < program.size(); ++i) program[i] = static_cast<uint8_t>(i);
    write_file(dir / "GAME.ORV", program);
    write_file(dir / "score.dat", bytes("high score"));
    write_file(dir / "空.dat", {});
    const std::string project = (dir / "GAME.ORV").string() + "\r\n\r\n" +
                                (dir / "score.dat").string() + "\r\n\\游戏\\数据\r\n" +
                                (dir / "空.dat").string() + "\r\nOrvoData\r\n";
    write_file(dir / "p.tvl", bytes(project));

    const auto built =
        run_process(ORVPACK, {"build", (dir / "p.tvl").string(), "-o", (dir / "out.pac").string()});
    ASSERT_EQ(built.status, 0) << built.err;

    const auto listed = run_process(ORVPACK, {"list", (dir / "out.pac").string()});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("3000  ORVO/GAME.ORV"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("10  游戏/数据/score.dat"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("0  OrvoData/空.dat"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("3 entries"), std::string::npos);
    EXPECT_NE(listed.out.find("complete"), std::string::npos);

    const auto extracted =
        run_process(ORVPACK, {"extract", (dir / "out.pac").string(), "-C", (dir / "x").string()});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(read_file(dir / "x" / "ORVO" / "GAME.ORV"), program);
    EXPECT_EQ(read_file(dir / "x" / "游戏" / "数据" / "score.dat"), bytes("high score"));
    EXPECT_TRUE(read_file(dir / "x" / "OrvoData" / "空.dat").empty());
    EXPECT_EQ(count_files(dir / "x"), 7u); // 3 files in 4 folders
}

TEST(Orvpack, CreateTakesFoldersAfterTheLastColon) {
    TempDir dir;
    write_file(dir / "a.orv", bytes("abc"));
    write_file(dir / "b.dat", bytes("de"));
    write_file(dir / "c.dat", bytes("f"));
    const auto created =
        run_process(ORVPACK, {"create", "-o", (dir / "out.pac").string(), (dir / "a.orv").string(),
                              (dir / "b.dat").string() + ":Games", (dir / "c.dat").string() + ":"});
    ASSERT_EQ(created.status, 0) << created.err;
    const auto listed = run_process(ORVPACK, {"list", (dir / "out.pac").string()});
    EXPECT_NE(listed.out.find("  ORVO/a.orv\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("  Games/b.dat\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("  /c.dat\n"), std::string::npos) << listed.out;
}

TEST(Orvpack, BuildFailuresWriteNothing) {
    TempDir dir;
    write_file(dir / "a.dat", bytes("abc"));
    write_file(dir / "abcdefghijk.orv", bytes("abc"));
    struct Case {
        std::vector<std::string> files;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{(dir / "a.dat").string(), (dir / "missing.dat").string()}, "missing.dat"},
        {{(dir / "abcdefghijk.orv").string()}, "abcdefghijk.orv文件名太长!"},
        {{(dir / "a.dat").string() + ":" + std::string(55, 'F')}, "路径太长!"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"create", "-o", (dir / "out.pac").string()};
        args.insert(args.end(), c.files.begin(), c.files.end());
        const auto result = run_process(ORVPACK, args);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.pac"));
    }
    EXPECT_EQ(count_files(dir.path()), 2u); // no temporary files left
}

TEST(Orvpack, ExtractRefusesHostilePacks) {
    struct Case {
        const char* what;
        std::vector<RawEntry> entries;
        uint16_t count;
    };
    const std::vector<Case> cases = {
        {"parent folder", {{"ok.dat", 1, "a"}, {"../evil.dat", 1, "b"}}, 2},
        {"inner parent folder", {{"A/../../evil.dat", 1, "b"}}, 1},
        {"absolute path", {{"/tmp/evil.dat", 1, "b"}}, 1},
        {"length past the end", {{"ok.dat", 1, "a"}, {"big.dat", 1000, "short"}}, 2},
        {"more entries counted than present", {{"ok.dat", 1, "a"}}, 2},
        {"bytes after the last entry", {{"ok.dat", 1, "ab"}}, 1},
        {"no file name", {{"ok.dat", 1, "a"}, {"A/", 0, ""}}, 2},
        {"not GBK", {{"\xFF\xFF.dat", 1, "a"}}, 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir / "bad.pac", raw_pack(c.entries, c.count));
        const auto result = run_process(
            ORVPACK, {"extract", (dir / "bad.pac").string(), "-C", (dir / "x").string()});
        EXPECT_NE(result.status, 0) << c.what;
        EXPECT_NE(result.err.find("nothing extracted"), std::string::npos) << c.what << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "x")) << c.what;
        EXPECT_EQ(count_files(dir.path()), 1u) << c.what;
    }
}

TEST(Orvpack, ListReportsAnIncompletePack) {
    TempDir dir;
    write_file(dir / "cut.pac", raw_pack({{"ok.dat", 1, "a"}, {"big.dat", 100, "xy"}}, 2));
    const auto result = run_process(ORVPACK, {"list", (dir / "cut.pac").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("1  ok.dat"), std::string::npos);
    EXPECT_NE(result.err.find("incomplete"), std::string::npos) << result.err;
}

TEST(Orvpack, UsageErrors) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"build", "p.tvl"}, {"extract", "a.pac"}, {"frobnicate"}}) {
        const auto result = run_process(ORVPACK, args);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find("usage:"), std::string::npos);
    }
}

} // namespace
