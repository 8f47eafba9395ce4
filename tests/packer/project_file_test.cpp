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

// Writes the text as raw bytes, so line endings reach the file exactly as written.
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
    // Folder strings are stored verbatim, backslashes and non-ASCII text included.
    const std::vector<ProjectLine> saved = {{a, "ORVO"}, {b, "Games\\Data"}, {c, "数据"}};
    ASSERT_EQ(write_project_file((dir / "p.tvl").string(), saved), "");
    // Host paths are kept relative to the project's folder.
    EXPECT_EQ(read_text(dir / "p.tvl"),
              "a.orv\r\nORVO\r\nb.dat\r\nGames\\Data\r\n文件.dat\r\n数据\r\n");

    // "grown file" is 10 bytes, the length expected below when make_entry reads the reloaded path.
    write_text(a, "grown file"); // the length is taken anew on loading
    const auto loaded = read_project_file((dir / "p.tvl").string());
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Loaded host paths are absolute again and equal the paths that were saved.
        EXPECT_EQ((*loaded)[i].host_path, saved[i].host_path);
        EXPECT_EQ((*loaded)[i].device_folder, saved[i].device_folder);
    }
    EXPECT_EQ(make_entry((*loaded)[0].host_path).entry.length, 10u);
}

struct LoadCase {
    const char* name;
    std::string text;
    // Expected (host path, device folder) pairs, in file order.
    std::vector<std::pair<std::string, std::string>> expected;
};

class ProjectLoading : public testing::TestWithParam<LoadCase> {};

// read_project_file gives a value even for an empty file; only a file that cannot be read gives
// none.
TEST_P(ProjectLoading, ReadsLinePairs) {
    TempDir dir;
    write_text(dir / "p.tvl", GetParam().text);
    const auto loaded = read_project_file((dir / "p.tvl").string());
    ASSERT_TRUE(loaded.has_value());
    std::vector<std::pair<std::string, std::string>> got;
    for (const ProjectLine& line : *loaded) got.emplace_back(line.host_path, line.device_folder);
    EXPECT_EQ(got, GetParam().expected);
}

// Lines may end in LF alone or CR LF. An empty folder line stays empty, and the default is chosen
// later by the view. An empty host line ends the list. A host line without a folder line gets an
// empty folder. An empty file gives no entries.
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
    // "a.orv" is relative to sub, "../b.dat" climbs to dir, and "/abs/c.dat" is absolute. None of
    // these files need exist for loading.
    write_text(dir / "sub" / "p.tvl", "a.orv\r\nX\r\n../b.dat\r\n\r\n/abs/c.dat\r\nY\r\n");
    const auto loaded = read_project_file((dir / "sub" / "p.tvl").string());
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->size(), 3u);
    EXPECT_EQ((*loaded)[0].host_path, (dir / "sub" / "a.orv").string());
    EXPECT_EQ((*loaded)[1].host_path, (dir / "b.dat").string()); // ".." taken on the text
    EXPECT_EQ((*loaded)[2].host_path, "/abs/c.dat");             // absolute paths stay as written
    // The folder line beside a relative host path is kept as written.
    EXPECT_EQ((*loaded)[0].device_folder, "X");
}

TEST(ProjectFile, SavedPathsAreRelativeToTheProjectFolderAndTravelWithIt) {
    TempDir dir;
    const std::filesystem::path root = dir / "work";
    for (const char* folder : {"proj", "proj/data", "shared"})
        std::filesystem::create_directories(root / folder);
    // Paths are normalised before being made relative, so "proj/data/.././x.dat" is stored as
    // "x.dat". Files outside proj get ".." prefixes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        // host path as given, as written into proj/p.tvl
        {"proj/GAME.ORV", "GAME.ORV"},     {"proj/data/level.dat", "data/level.dat"},
        {"CATCH.ORV", "../CATCH.ORV"},     {"shared/font.dat", "../shared/font.dat"},
        {"proj/data/.././x.dat", "x.dat"},
    };
    std::vector<ProjectLine> saved;
    std::string expected;
    for (const auto& [host, stored] : cases) {
        // Each file's content is its own relative host path, so its length equals that string's
        // length; this is checked after the move. "proj/GAME.ORV", for example, gives 13 bytes.
        write_text(root / host, host);
        saved.push_back({(root / host).string(), "F"});
        // Every entry has the folder "F". The expected text is built in the same order as the
        // items are saved.
        expected += stored + "\r\nF\r\n";
    }
    // An empty return string means the save succeeded.
    ASSERT_EQ(write_project_file((root / "proj" / "p.tvl").string(), saved), "");
    EXPECT_EQ(read_text(root / "proj" / "p.tvl"), expected);

    // The whole tree moved elsewhere: the project finds the files in their new place.
    std::filesystem::rename(root, dir / "moved");
    const auto loaded = read_project_file((dir / "moved" / "proj" / "p.tvl").string());
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        // The expected path is normalised too, so the ".." case compares as moved/proj/x.dat.
        const std::filesystem::path want = (dir / "moved" / cases[i].first).lexically_normal();
        EXPECT_EQ((*loaded)[i].host_path, want.string());
        EXPECT_EQ(make_entry((*loaded)[i].host_path).entry.length, cases[i].first.size());
    }
}

// A project folder reached through a symbolic link: ".." goes back the way the path
// came, as on saving, not to the folder above the link's target.
TEST(ProjectFile, RelativePathsThroughALinkedFolderComeBackTheSame) {
    TempDir dir;
    std::filesystem::create_directories(dir / "elsewhere" / "deep");
    std::filesystem::create_directory_symlink(dir / "elsewhere" / "deep", dir / "link");
    write_text(dir / "a.orv", "1234");
    const std::string project = (dir / "link" / "p.tvl").string();
    ASSERT_EQ(write_project_file(project, {{(dir / "a.orv").string(), ""}}), "");
    // One level up from link, not from elsewhere/deep, whose parent would need "../../a.orv".
    EXPECT_EQ(read_text(dir / "elsewhere" / "deep" / "p.tvl"), "../a.orv\r\n\r\n");
    const auto loaded = read_project_file(project);
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->size(), 1u);
    EXPECT_EQ((*loaded)[0].host_path, (dir / "a.orv").string());
    // "1234" is 4 bytes, which proves the right file was found.
    EXPECT_EQ(make_entry((*loaded)[0].host_path).entry.length, 4u);
}

TEST(ProjectFile, MissingFileCannotBeRead) {
    TempDir dir;
    // A file that cannot be opened gives no value, unlike an empty file, which gives an empty
    // list.
    EXPECT_FALSE(read_project_file((dir / "none.tvl").string()).has_value());
}

TEST(ProjectFile, FailedSaveReportsAndKeepsNothing) {
    TempDir dir;
    // A non-empty return is the error text. The folder "missing" does not exist, so the file
    // cannot be created.
    EXPECT_NE(write_project_file((dir / "missing" / "p.tvl").string(), {{"/a.orv", "ORVO"}}), "");
}

} // namespace
