// Device path rules and the GBK byte limits of names and paths.
#include "lib/pack/device_path.h"
#include "lib/pack/pack_entry.h"
#include "lib/pack/pack_extract.h"
#include "lib/util/gbk.h"

#include <gtest/gtest.h>

using namespace orv::pack;
using orv::util::gbk_to_utf8;
using orv::util::utf8_to_gbk;

namespace {

struct PathCase {
    std::string folder; // GBK bytes
    std::string name;
    std::string expected;
};

class DevicePathRules : public testing::TestWithParam<PathCase> {};

TEST_P(DevicePathRules, BuildsThePath) {
    EXPECT_EQ(build_device_path(GetParam().folder, GetParam().name), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DevicePathRules,
    testing::Values(PathCase{"ORVO", "game.orv", "ORVO/game.orv"},
                    PathCase{"\\ORVO\\", "game.orv", "ORVO/game.orv"},
                    PathCase{"//X", "a.dat", "/X/a.dat"}, PathCase{"", "a.dat", "/a.dat"},
                    PathCase{"/", "a.dat", "/a.dat"}, PathCase{"A\\B/", "a.dat", "A/B/a.dat"},
                    // 0x81 0x5C is one double-byte character whose second byte is a backslash.
                    PathCase{"\x81\x5C", "a.dat", "\x81\x5C/a.dat"},
                    PathCase{"\\\x81\x5C\\x", "a.dat", "\x81\x5C/x/a.dat"},
                    PathCase{"Orvo\\Data", "A.DAT", "Orvo/Data/A.DAT"}));

TEST(Gbk, ConvertsBothWaysAndRefusesForeignCharacters) {
    EXPECT_EQ(utf8_to_gbk("乗"), std::string("\x81\x5C"));
    EXPECT_EQ(utf8_to_gbk("文曲星"), std::string("\xCE\xC4\xC7\xFA\xD0\xC7"));
    EXPECT_EQ(gbk_to_utf8("\xCE\xC4\xC7\xFA\xD0\xC7"), std::string("文曲星"));
    EXPECT_EQ(utf8_to_gbk(""), std::string());
    EXPECT_FALSE(utf8_to_gbk("\xF0\x9F\x98\x80").has_value()); // an emoji has no GBK form
    EXPECT_FALSE(utf8_to_gbk("\xFF").has_value());             // not UTF-8
    EXPECT_FALSE(gbk_to_utf8("\xCE").has_value());             // a lead byte cut short
}

TEST(DevicePaths, SixtyGbkBytesFitAndSixtyOneAreRefused) {
    // 22 Chinese characters = 44 GBK bytes, then "/" and a 14-byte name: 45 + 1 + 14 = 60.
    std::string folder;
    for (int i = 0; i < 22; ++i) folder += "文";
    const std::string name = "abcdefghij.orv";
    DevicePathList fits = build_device_paths({{folder + "x", name}});
    ASSERT_FALSE(fits.failed_row.has_value());
    EXPECT_EQ(fits.paths[0].size(), PACK_PATH_FIELD);

    DevicePathList too_long = build_device_paths({{"ORVO", "a.orv"}, {folder + "xy", name}});
    ASSERT_EQ(too_long.failed_row, 1u);
    EXPECT_EQ(too_long.problem, PathProblem::too_long);
    EXPECT_EQ(path_problem_reason(too_long.problem), "device path longer than 60 GBK bytes");
    EXPECT_EQ(too_long.message, folder + "xy" + "路径太长!");
    EXPECT_EQ(too_long.paths.size(), 2u); // the paths built so far, the failing one last
}

TEST(DevicePaths, StopsAtTheFirstFolderWithoutGbkForm) {
    DevicePathList list =
        build_device_paths({{"\xF0\x9F\x98\x80", "a.dat"}, {std::string(80, 'x'), "b.dat"}});
    ASSERT_EQ(list.failed_row, 0u);
    EXPECT_EQ(list.problem, PathProblem::not_gbk);
    EXPECT_TRUE(list.paths.empty());
}

struct FolderCase {
    std::string folder; // UTF-8, as typed into the list or a project file
    PathProblem problem;
};

class DeviceFolderRules : public testing::TestWithParam<FolderCase> {};

// Every folder that building accepts makes a path that extraction accepts, so
// every pack that is written can be extracted again; "..", "." and empty
// components are refused with a message naming the entry.
TEST_P(DeviceFolderRules, BuildRefusesWhatExtractRefuses) {
    const FolderCase& c = GetParam();
    const DevicePathList list = build_device_paths({{"ORVO", "a.orv"}, {c.folder, "b.dat"}});
    EXPECT_EQ(list.problem, c.problem) << c.folder;
    if (c.problem == PathProblem::none) {
        ASSERT_FALSE(list.failed_row.has_value()) << list.message;
        const SafePath extracted = safe_device_path(list.paths[1]);
        EXPECT_EQ(extracted.problem, "") << c.folder << " -> " << list.paths[1];
    } else {
        EXPECT_EQ(list.failed_row, 1u);
        // The message names the entry: its folder and its file.
        EXPECT_EQ(list.message.rfind(c.folder + "/b.dat", 0), 0u) << list.message;
        EXPECT_NE(path_problem_reason(c.problem), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceFolderRules,
    testing::Values(FolderCase{"ORVO", PathProblem::none}, FolderCase{"", PathProblem::none},
                    FolderCase{"/", PathProblem::none}, FolderCase{"\\", PathProblem::none},
                    FolderCase{"\\Games\\数据\\", PathProblem::none},
                    FolderCase{"乗\\x", PathProblem::none}, // 0x81 0x5C, then a separator
                    FolderCase{"...", PathProblem::none}, FolderCase{"a..b", PathProblem::none},
                    FolderCase{"../../..", PathProblem::folder_dot_component},
                    FolderCase{"..", PathProblem::folder_dot_component},
                    FolderCase{"Games\\..\\..", PathProblem::folder_dot_component},
                    FolderCase{"./A", PathProblem::folder_dot_component},
                    FolderCase{"\\\\", PathProblem::folder_empty_component},
                    FolderCase{"//", PathProblem::folder_empty_component},
                    FolderCase{"A//B", PathProblem::folder_empty_component},
                    FolderCase{"//X", PathProblem::folder_empty_component},
                    FolderCase{"A\\\\", PathProblem::folder_empty_component}));

TEST(DevicePaths, RefusesASeparatorInTheFileName) {
    // A host file may be called "a\b.dat"; the device would take it as folder a.
    const DevicePathList list = build_device_paths({{"OrvoData", "a\\b.dat"}});
    EXPECT_EQ(list.failed_row, 0u);
    EXPECT_EQ(list.problem, PathProblem::name_has_separator);
    // A double-byte character whose second byte is 0x5C is no separator.
    EXPECT_FALSE(build_device_paths({{"OrvoData", "乗.dat"}}).failed_row.has_value());
}

TEST(DevicePaths, ReportsEachRepeatedPathWithItsFirstRow) {
    const std::vector<std::pair<size_t, size_t>> expected = {{0, 2}, {1, 3}, {0, 4}};
    EXPECT_EQ(duplicate_device_paths({"A/a", "/b", "A/a", "/b", "A/a", "A/b"}), expected);
    EXPECT_TRUE(duplicate_device_paths({"A/a", "a", "/a", "A/A"}).empty());
}

struct NameCase {
    std::string path;
    EntryProblem problem;
};

class FileNameLimit : public testing::TestWithParam<NameCase> {};

TEST_P(FileNameLimit, CountsGbkBytes) {
    const EntryCheck check = make_entry(GetParam().path);
    EXPECT_EQ(check.problem, GetParam().problem) << GetParam().path;
    if (check.problem == EntryProblem::name_too_long) {
        EXPECT_EQ(entry_problem_reason(check.problem), "name longer than 14 GBK bytes");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileNameLimit,
    testing::Values(NameCase{"/nowhere/abcdefghij.orv", EntryProblem::none},           // 14 bytes
                    NameCase{"/nowhere/abcdefghijk.orv", EntryProblem::name_too_long}, // 15
                    // 7 characters: 14 GBK bytes although 21 UTF-8 bytes.
                    NameCase{"/nowhere/文曲星文曲星文", EntryProblem::none},
                    NameCase{"/nowhere/文曲星文曲星文a", EntryProblem::name_too_long},
                    NameCase{"/nowhere/\xF0\x9F\x98\x80.dat", EntryProblem::name_not_gbk}));

} // namespace
