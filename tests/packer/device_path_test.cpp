// Device path rules and the GBK byte limits of names and paths.
#include "packer/core/device_path.h"
#include "packer/core/gbk.h"
#include "packer/core/pack_entry.h"

#include <gtest/gtest.h>

using namespace orv::pack;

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
    EXPECT_EQ(too_long.message, folder + "xy" + "路径太长!");
    EXPECT_EQ(too_long.paths.size(), 2u); // the paths built so far, the failing one last
}

TEST(DevicePaths, StopsAtTheFirstFolderWithoutGbkForm) {
    DevicePathList list =
        build_device_paths({{"\xF0\x9F\x98\x80", "a.dat"}, {std::string(80, 'x'), "b.dat"}});
    ASSERT_EQ(list.failed_row, 0u);
    EXPECT_TRUE(list.paths.empty());
}

struct NameCase {
    std::string path;
    EntryProblem problem;
};

class FileNameLimit : public testing::TestWithParam<NameCase> {};

TEST_P(FileNameLimit, CountsGbkBytes) {
    const EntryCheck check = make_entry(GetParam().path);
    EXPECT_EQ(check.problem, GetParam().problem) << GetParam().path;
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
