// orvpack as a process: build, create, list, extract, hostile pack files and the
// command line.
#include "lib/testing/process.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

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

// Builds a pack byte by byte: a 16-byte header that starts with "PAC " and is otherwise zero, a
// little-endian 16-bit entry count, then for each entry a 4-byte little-endian length, a 60-byte
// path field and the data. The count, the length fields and the data sizes are all taken as given
// and never checked against each other, so a test can write a pack whose header or lengths lie
// about what follows.
std::vector<uint8_t> raw_pack(const std::vector<RawEntry>& entries, uint16_t count) {
    std::vector<uint8_t> pack(16, 0);
    pack[0] = 'P';
    pack[1] = 'A';
    pack[2] = 'C';
    pack[3] = ' ';
    pack.push_back(static_cast<uint8_t>(count));
    pack.push_back(static_cast<uint8_t>(count >> 8));
    for (const RawEntry& entry : entries) {
        // The low byte goes first, so a length of 1000 is written as E8 03 00 00.
        for (int i = 0; i < 4; ++i) pack.push_back(static_cast<uint8_t>(entry.length >> (8 * i)));
        std::string field = entry.path;
        // Pads a short path with zero bytes to the full 60-byte field and cuts a longer one down
        // to 60.
        field.resize(60, '\0');
        pack.insert(pack.end(), field.begin(), field.end());
        pack.insert(pack.end(), entry.data.begin(), entry.data.end());
    }
    return pack;
}

// Runs orvpack in a working folder.
orv::test::ProcessResult run_in(const std::filesystem::path& folder,
                                std::vector<std::string> args) {
    // Prefixes the arguments with "-C folder orvpack" and runs env, which changes into the folder
    // before starting orvpack, so relative paths and extraction without -C resolve against that
    // folder; args is a copy, so the caller's vector is untouched.
    args.insert(args.begin(), {"-C", folder.string(), ORVPACK});
    return run_process("/usr/bin/env", args);
}

// Counts folders as well as files at every depth, which is why the expected counts below add the
// created folders to the files.
size_t count_files(const std::filesystem::path& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& item :
         std::filesystem::recursive_directory_iterator(folder)) {
        ++count;
    }
    return count;
}

// The project file is read as pairs of CRLF lines, a host path and then a device folder. The empty
// folder after GAME.ORV yields ORVO, and "\游戏\数据" is listed with forward slashes and no leading
// separator.
TEST(Orvpack, BuildListExtractRoundTrip) {
    TempDir dir;
    std::vector<uint8_t> program(3000);
    // Bytes cycle through 0 to 255, so a shifted or dropped byte anywhere in the 3000 would change
    // the comparison after extraction.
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
    // The summary line gives the entry count and says whether the pack was read to its end.
    EXPECT_NE(listed.out.find("3 entries"), std::string::npos);
    EXPECT_NE(listed.out.find("complete"), std::string::npos);

    const auto extracted =
        run_process(ORVPACK, {"extract", (dir / "out.pac").string(), "-C", (dir / "x").string()});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(read_file(dir / "x" / "ORVO" / "GAME.ORV"), program);
    EXPECT_EQ(read_file(dir / "x" / "游戏" / "数据" / "score.dat"), bytes("high score"));
    EXPECT_TRUE(read_file(dir / "x" / "OrvoData" / "空.dat").empty());
    // Seven items: the three files plus the folders ORVO, 游戏, 游戏/数据 and OrvoData.
    EXPECT_EQ(count_files(dir / "x"), 7u); // 3 files in 4 folders
}

// Each argument is a host path, optionally followed by ":folder". With no colon a.orv goes to
// ORVO, and an empty folder after the colon puts c.dat at the device root, shown as "/c.dat".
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

// Each case must fail with status 1, name the entry and the broken rule on standard error, and
// leave no out.pac behind. The 55-F folder gives 55 + 1 + 5 ("a.dat") = 61 bytes, one past the
// limit of 60.
TEST(Orvpack, BuildFailuresWriteNothing) {
    TempDir dir;
    write_file(dir / "a.dat", bytes("abc"));
    write_file(dir / "abcdefghijk.orv", bytes("abc"));
    // On the host a backslash is an ordinary name character, so this is one file named "a\b.dat"
    // in dir.
    write_file(dir / "a\\b.dat", bytes("abc"));
    const std::string a = (dir / "a.dat").string();
    struct Case {
        std::vector<std::string> files;
        std::string message; // names the entry and the limit or rule
    };
    const std::vector<Case> cases = {
        {{a, (dir / "missing.dat").string()}, "missing.dat: No such file or directory"},
        {{(dir / "abcdefghijk.orv").string()}, "abcdefghijk.orv: name longer than 14 GBK bytes"},
        {{a + ":" + std::string(55, 'F')}, "device path longer than 60 GBK bytes"},
        {{a + ":ORVO", a + ":../../.."},
         a + " in device folder \"../../..\": folder has a \".\" or \"..\" component"},
        {{a + ":Games\\..\\.."}, "folder has a \".\" or \"..\" component"},
        {{a + ":\\\\"}, a + " in device folder \"\\\\\": folder has an empty component"},
        {{a + ":A//B"}, "folder has an empty component"},
        {{(dir / "a\\b.dat").string()}, "file name has a \"\\\""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"create", "-o", (dir / "out.pac").string()};
        args.insert(args.end(), c.files.begin(), c.files.end());
        const auto result = run_process(ORVPACK, args);
        EXPECT_EQ(result.status, 1) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.pac"));
    }
    // Only the three input files remain: a.dat, abcdefghijk.orv and a\b.dat, so no failed run left
    // a partial or temporary file.
    EXPECT_EQ(count_files(dir.path()), 3u); // no temporary files left
}

TEST(Orvpack, BuildRefusesAProjectWithAClimbingFolder) {
    TempDir dir;
    write_file(dir / "a.dat", bytes("abc"));
    // The folder line "..\..\.." climbs out of the device root and must be refused before anything
    // is written.
    write_file(dir / "p.tvl", bytes((dir / "a.dat").string() + "\r\n..\\..\\..\r\n"));
    const auto result =
        run_process(ORVPACK, {"build", (dir / "p.tvl").string(), "-o", (dir / "o.pac").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("a.dat in device folder \"..\\..\\..\""), std::string::npos)
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "o.pac"));
}

// Host paths in a project are resolved from the project file's own folder, not from the working
// folder. The decoy GAME.ORV in elsewhere holds "wrong", so reading it instead would change the
// extracted bytes.
TEST(Orvpack, BuildTakesRelativeHostPathsFromTheProjectFilesFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir / "project" / "data");
    std::filesystem::create_directory(dir / "elsewhere");
    write_file(dir / "project" / "GAME.ORV", bytes("game"));
    write_file(dir / "project" / "data" / "s.dat", bytes("score"));
    // Decoys where the working folder would find them.
    write_file(dir / "elsewhere" / "GAME.ORV", bytes("wrong"));
    // GAME.ORV goes to ORVO through the empty folder line, and data/s.dat goes to OrvoData.
    write_file(dir / "project" / "p.tvl", bytes("GAME.ORV\r\n\r\ndata/s.dat\r\nOrvoData\r\n"));

    const auto built = run_in(dir / "elsewhere", {"build", "../project/p.tvl", "-o", "out.pac"});
    ASSERT_EQ(built.status, 0) << built.err;
    const auto extracted = run_in(dir / "elsewhere", {"extract", "out.pac", "-C", "x"});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(read_file(dir / "elsewhere" / "x" / "ORVO" / "GAME.ORV"), bytes("game"));
    EXPECT_EQ(read_file(dir / "elsewhere" / "x" / "OrvoData" / "s.dat"), bytes("score"));
}

// Entries are numbered from 1 in the message. Entry 1 has no colon and goes to OrvoData, while
// entry 3 names "\OrvoData\", which normalizes to the same folder. The repeat is only warned
// about, and all three entries are still written.
TEST(Orvpack, RepeatedDevicePathsAreBuiltWithAWarning) {
    TempDir dir;
    std::filesystem::create_directory(dir / "one");
    std::filesystem::create_directory(dir / "two");
    write_file(dir / "one" / "s.dat", bytes("1"));
    write_file(dir / "two" / "s.dat", bytes("22"));
    write_file(dir / "b.dat", bytes("3"));
    const auto built = run_process(
        ORVPACK, {"create", "-o", (dir / "out.pac").string(), (dir / "one" / "s.dat").string(),
                  (dir / "b.dat").string(), (dir / "two" / "s.dat").string() + ":\\OrvoData\\"});
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_NE(built.err.find("warning: entries 1 and 3 both go to OrvoData/s.dat"),
              std::string::npos)
        << built.err;
    const auto listed = run_process(ORVPACK, {"list", (dir / "out.pac").string()});
    EXPECT_NE(listed.out.find("3 entries"), std::string::npos) << listed.out;

    // A pack without repeats builds quietly.
    const auto quiet = run_process(
        ORVPACK, {"create", "-o", (dir / "q.pac").string(), (dir / "one" / "s.dat").string()});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

// Every case must fail with status 1 and "nothing extracted" and must not even create the target
// folder. Two of them only fail when the file is read past the last entry: a length that runs past
// the end, and one extra byte after the final entry's data. The repeat cases show that "A/ok.dat"
// and "A\ok.dat" count as one path, as do "/ok.dat" and "ok.dat".
TEST(Orvpack, ExtractRefusesHostilePacks) {
    struct Case {
        const char* what;
        std::vector<RawEntry> entries;
        uint16_t count;
    };
    const std::vector<Case> cases = {
        {"parent folder", {{"ok.dat", 1, "a"}, {"../evil.dat", 1, "b"}}, 2},
        {"inner parent folder", {{"A/../../evil.dat", 1, "b"}}, 1},
        {"parent folder with backslashes", {{"A\\..\\..\\evil.dat", 1, "b"}}, 1},
        {"parent folder below the root", {{"/../evil.dat", 1, "b"}}, 1},
        {"empty component", {{"//evil.dat", 1, "b"}}, 1},
        {"empty component with backslashes", {{"\\\\evil.dat", 1, "b"}}, 1},
        {"length past the end", {{"ok.dat", 1, "a"}, {"big.dat", 1000, "short"}}, 2},
        {"more entries counted than present", {{"ok.dat", 1, "a"}}, 2},
        {"bytes after the last entry", {{"ok.dat", 1, "ab"}}, 1},
        {"no file name", {{"ok.dat", 1, "a"}, {"A/", 0, ""}}, 2},
        {"only the root", {{"/", 0, ""}}, 1},
        {"not GBK", {{"\xFF\xFF.dat", 1, "a"}}, 1},
        {"same path twice", {{"A/ok.dat", 1, "a"}, {"A\\ok.dat", 1, "b"}}, 2},
        {"same path at the root twice", {{"/ok.dat", 1, "a"}, {"ok.dat", 1, "b"}}, 2},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir / "bad.pac", raw_pack(c.entries, c.count));
        const auto result = run_process(
            ORVPACK, {"extract", (dir / "bad.pac").string(), "-C", (dir / "x").string()});
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_NE(result.err.find("nothing extracted"), std::string::npos) << c.what << result.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "x")) << c.what;
        // The only thing left in dir is bad.pac itself.
        EXPECT_EQ(count_files(dir.path()), 1u) << c.what;
    }
}

// The device root maps onto the -C folder. A leading separator is dropped and backslashes split
// folders the same way slashes do.
TEST(Orvpack, ExtractMapsTheDeviceRootOntoTheFolder) {
    TempDir dir;
    write_file(dir / "c.dat", bytes("root file"));
    write_file(dir / "b.dat", bytes("deep"));
    const auto created =
        run_process(ORVPACK, {"create", "-o", (dir / "made.pac").string(),
                              (dir / "c.dat").string() + ":", (dir / "b.dat").string() + ":/G/H"});
    ASSERT_EQ(created.status, 0) << created.err;
    // A pack from elsewhere may keep the device's own separator.
    write_file(dir / "raw.pac",
               raw_pack({{"\\Games\\Data\\r.dat", 2, "xy"}, {"\\top.dat", 1, "t"}}, 2));

    const auto made =
        run_process(ORVPACK, {"extract", (dir / "made.pac").string(), "-C", (dir / "x").string()});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(read_file(dir / "x" / "c.dat"), bytes("root file"));
    EXPECT_EQ(read_file(dir / "x" / "G" / "H" / "b.dat"), bytes("deep"));
    // c.dat, G, G/H and G/H/b.dat make four.
    EXPECT_EQ(count_files(dir / "x"), 4u);

    const auto raw =
        run_process(ORVPACK, {"extract", (dir / "raw.pac").string(), "-C", (dir / "y").string()});
    ASSERT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(read_file(dir / "y" / "Games" / "Data" / "r.dat"), bytes("xy"));
    EXPECT_EQ(read_file(dir / "y" / "top.dat"), bytes("t"));
    // Games, Games/Data, r.dat and top.dat make four.
    EXPECT_EQ(count_files(dir / "y"), 4u);
}

// Without -C the pack extracts into the working folder. t.dat has no folder after its colon, so it
// lands at the root, while s.dat has no colon and goes to OrvoData.
TEST(Orvpack, ExtractIntoTheWorkingFolderKeepsExistingFilesUnlessForced) {
    TempDir dir;
    write_file(dir / "s.dat", bytes("new"));
    write_file(dir / "t.dat", bytes("fresh"));
    std::filesystem::create_directory(dir / "work");
    const auto created =
        run_process(ORVPACK, {"create", "-o", (dir / "p.pac").string(),
                              (dir / "t.dat").string() + ":", (dir / "s.dat").string()});
    ASSERT_EQ(created.status, 0) << created.err;

    const auto first = run_in(dir / "work", {"extract", (dir / "p.pac").string()});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(read_file(dir / "work" / "OrvoData" / "s.dat"), bytes("new"));
    EXPECT_EQ(read_file(dir / "work" / "t.dat"), bytes("fresh"));

    write_file(dir / "work" / "OrvoData" / "s.dat", bytes("edited"));
    // t.dat is removed so the second run can show whether anything was written before the existing
    // s.dat stopped it.
    std::filesystem::remove(dir / "work" / "t.dat");
    const auto again = run_in(dir / "work", {"extract", (dir / "p.pac").string()});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("OrvoData/s.dat exists already"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;
    EXPECT_EQ(read_file(dir / "work" / "OrvoData" / "s.dat"), bytes("edited"));
    // t.dat stays absent, so the check for existing files covers the whole pack before any file is
    // written, not just the entry that collides.
    EXPECT_FALSE(std::filesystem::exists(dir / "work" / "t.dat")); // nothing extracted

    const auto forced = run_in(dir / "work", {"extract", "--force", (dir / "p.pac").string()});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(read_file(dir / "work" / "OrvoData" / "s.dat"), bytes("new"));
    EXPECT_EQ(read_file(dir / "work" / "t.dat"), bytes("fresh"));
    // t.dat, OrvoData and OrvoData/s.dat.
    EXPECT_EQ(count_files(dir / "work"), 3u);
}

// big.dat claims 100 bytes but only 2 follow. The list still prints the fully read entry on
// standard output, then exits with status 1 and reports the pack as incomplete on standard error.
TEST(Orvpack, ListReportsAnIncompletePack) {
    TempDir dir;
    write_file(dir / "cut.pac", raw_pack({{"ok.dat", 1, "a"}, {"big.dat", 100, "xy"}}, 2));
    const auto result = run_process(ORVPACK, {"list", (dir / "cut.pac").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("1  ok.dat"), std::string::npos);
    EXPECT_NE(result.err.find("incomplete"), std::string::npos) << result.err;
}

// Command-line errors exit with status 2, which keeps them apart from the status 1 of a failed
// build or extraction. Each message names the missing or unexpected piece, and nothing may appear
// in the working folder.
TEST(Orvpack, UsageErrorsNameTheProblem) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{}, "subcommand"},
        {{"build", "p.tvl"}, "-o"},
        {{"create", "-o", "out.pac"}, "FILE"},
        {{"list"}, "PACK"},
        {{"extract", "a.pac", "-C"}, "-C"},
        {{"extract", "a.pac", "--overwrite"}, "--overwrite"},
        {{"list", "a.pac", "b.pac"}, "b.pac"},
        {{"frobnicate"}, "subcommand"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto result = run_in(dir.path(), c.args);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.message;
    }
}

// All problems of one command line are reported together, one per line, followed by the single
// hint line, with nothing on standard output.
TEST(Orvpack, EveryUsageErrorIsNamedOnItsOwnLine) {
    const std::string hint = "Run with --help for more information.\n";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"build"}, "PROJECT is required\n-o is required\n"},
        {{"build", "--foo", "p.tvl"},
         "-o is required\nThe following argument was not expected: --foo\n"},
        {{"list", "a.pac", "b.pac", "--x", "c.pac"},
         "The following argument was not expected: b.pac\n"
         "The following argument was not expected: --x\n"
         "The following argument was not expected: c.pac\n"},
        {{"extract", "-C"}, "-C: 1 required TEXT missing\nPACK is required\n"},
        {{"frobnicate", "x"},
         "A subcommand is required\nThe following argument was not expected: frobnicate\n"
         "The following argument was not expected: x\n"},
        {{"create", "out.pac", "--force"},
         "-o is required\nThe following argument was not expected: --force\n"},
    };
    for (const auto& [args, messages] : cases) {
        TempDir dir;
        const auto result = run_in(dir.path(), args);
        EXPECT_EQ(result.status, 2) << messages;
        EXPECT_EQ(result.err, messages + hint);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << messages;
    }
    // The requirements lifted to find every problem still show in the help.
    const auto help = run_process(ORVPACK, {"build", "--help", "--bogus"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("-o TEXT REQUIRED"), std::string::npos) << help.out;
    EXPECT_NE(run_process(ORVPACK, {"--help"}).out.find("Usage: orvpack [OPTIONS] SUBCOMMAND"),
              std::string::npos);
}

// The top-level help must mention all four subcommands, and the version line must be exactly three
// dot-separated numbers followed by a newline.
TEST(Orvpack, HelpAndVersionPrintAndSucceed) {
    const auto help = run_process(ORVPACK, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"build", "create", "list", "extract"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
    const auto extract_help = run_process(ORVPACK, {"extract", "--help"});
    EXPECT_EQ(extract_help.status, 0);
    EXPECT_NE(extract_help.out.find("--force"), std::string::npos) << extract_help.out;
    const auto version = run_process(ORVPACK, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("orvpack [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.out;
}

} // namespace
