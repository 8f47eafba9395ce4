// Project files: CR LF text, two lines per entry, loading rules.
#include "lib/pack/pack_entry.h"
#include "lib/pack/project_file.h"

#include "lib/testing/process.h"

#include <gtest/gtest.h>

using namespace orv::pack;
using orv::test::read_text;
using orv::test::TempDir;
using orv::test::write_file;

namespace {

void write_text(const std::filesystem::path& path, const std::string& text) {
    write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(ProjectFile, ThreeEntriesSaveAsSixCrLfLinesAndReloadWithFreshLengths) {
    TempDir dir;
    const std::string a = (dir / "a.orv").string(), b = (dir / "b.dat").string(),
                      c = (dir / "文件.dat").string();
    write_text(a, "12");
    write_text(b, "");
    write_text(c, "xyz");
    const std::vector<ProjectLine> saved = {{a, "ORVO"}, {b, "Games\\Data"}, {c, "数据"}};
    ASSERT_EQ(write_project_file((dir / "p.tvl").string(), saved), "");
    EXPECT_EQ(read_text(dir / "p.tvl"),
              a + "\r\nORVO\r\n" + b + "\r\nGames\\Data\r\n" + c + "\r\n数据\r\n");

    write_text(a, "grown file"); // the length is taken anew on loading
    const auto loaded = read_project_file((dir / "p.tvl").string());
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*loaded)[i].host_path, saved[i].host_path);
        EXPECT_EQ((*loaded)[i].device_folder, saved[i].device_folder);
    }
    EXPECT_EQ(make_entry((*loaded)[0].host_path).entry.length, 10u);
}

struct LoadCase {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> expected;
};

class ProjectLoading : public testing::TestWithParam<LoadCase> {};

TEST_P(ProjectLoading, ReadsLinePairs) {
    TempDir dir;
    write_text(dir / "p.tvl", GetParam().text);
    const auto loaded = read_project_file((dir / "p.tvl").string());
    ASSERT_TRUE(loaded.has_value());
    std::vector<std::pair<std::string, std::string>> got;
    for (const ProjectLine& line : *loaded) got.emplace_back(line.host_path, line.device_folder);
    EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectLoading,
    testing::Values(
        LoadCase{"LineFeedsOnly", "/a.orv\nX\n/b.dat\nY\n", {{"/a.orv", "X"}, {"/b.dat", "Y"}}},
        LoadCase{
            "EmptyFolderLine", "/a.orv\r\n\r\n/b.dat\r\nY\r\n", {{"/a.orv", ""}, {"/b.dat", "Y"}}},
        LoadCase{
            "StopsAtFirstEmptyHostLine", "/a.orv\r\nX\r\n\r\n/b.dat\r\nY\r\n", {{"/a.orv", "X"}}},
        LoadCase{
            "MissingLastFolderLine", "/a.orv\r\nX\r\n/b.dat", {{"/a.orv", "X"}, {"/b.dat", ""}}},
        LoadCase{"EmptyFile", "", {}}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(ProjectFile, RelativeHostPathsMeanTheProjectFilesFolder) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    write_text(dir / "sub" / "p.tvl", "a.orv\r\nX\r\n../b.dat\r\n\r\n/abs/c.dat\r\nY\r\n");
    const auto loaded = read_project_file((dir / "sub" / "p.tvl").string());
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->size(), 3u);
    const std::string sub = (dir / "sub").string();
    EXPECT_EQ((*loaded)[0].host_path, sub + "/a.orv");
    EXPECT_EQ((*loaded)[1].host_path, sub + "/../b.dat");
    EXPECT_EQ((*loaded)[2].host_path, "/abs/c.dat"); // absolute paths stay as written
    EXPECT_EQ((*loaded)[0].device_folder, "X");
}

TEST(ProjectFile, MissingFileCannotBeRead) {
    TempDir dir;
    EXPECT_FALSE(read_project_file((dir / "none.tvl").string()).has_value());
}

TEST(ProjectFile, FailedSaveReportsAndKeepsNothing) {
    TempDir dir;
    EXPECT_NE(write_project_file((dir / "missing" / "p.tvl").string(), {{"/a.orv", "ORVO"}}), "");
}

} // namespace
